"""full_setup without a template folder: what it prints, what it writes, and what it leaves alone."""

import os
import types

import pytest

from orvanta.setup import SetupManager

GENERATED = ["README.md", "SKILL.md", "TEST_GEN_PROMPT.md", "orvanta-verified-script-skill.md", "orvanta.yaml",
             "pytest.ini", "tests", "tests/test_sample.py"]


def closing(given, path):
    return ["", f"Orvanta Project is now Initialized in {given}!", "Next steps:", f"1. Open {path}/orvanta.yaml",
            "2. Set your adb_path and scrcpy_path manually.", "3. Start automating!"]


def test_first_scaffold(tmp_path, monkeypatch, scaffold, tree):
    # A long name with markup-like and emoji-like parts: printed as it is, on one line each.
    given = os.path.join("work", "[draft] :rocket: " + "a-rather-long-project-folder-name-" * 3)
    monkeypatch.chdir(tmp_path)
    lines = scaffold(project_folder=given)

    path = tmp_path / given
    assert lines == [f"Initializing Orvanta Project at: {path}", f"Created: {path}/tests/",
                     f"Action: Generating default orvanta.yaml in {path}...", f"Created: {path}/orvanta.yaml",
                     "Created: README.md", "Created: pytest.ini", "Created: TEST_GEN_PROMPT.md",
                     "Created: tests/test_sample.py", "Created: orvanta-verified-script-skill.md",
                     "Created: SKILL.md"] + closing(given, path)
    assert sorted(tree(path)) == GENERATED


def test_defaults_scaffold_the_working_folder_through_its_links(tmp_path, monkeypatch, scaffold, tree):
    real = tmp_path / "real"
    real.mkdir()
    (tmp_path / "link").symlink_to(real)
    monkeypatch.chdir(tmp_path / "link")
    lines = scaffold(object())
    assert lines[0] == f"Initializing Orvanta Project at: {real}"
    assert lines[-6:] == closing(".", real)
    assert sorted(tree(real)) == GENERATED


@pytest.mark.parametrize("overwrite", [False, True])
def test_second_run_keeps_edits_and_replaces_only_the_configuration_when_asked(tmp_path, scaffold, tree,
                                                                              overwrite):
    scaffold(project_folder=str(tmp_path))
    first = tree(tmp_path)
    for name in ("orvanta.yaml", "README.md", "pytest.ini", "tests/test_sample.py", "SKILL.md"):
        (tmp_path / name).write_text("edited by the user\n")

    lines = scaffold(project_folder=str(tmp_path), overwrite=overwrite)

    config = f"{tmp_path}/orvanta.yaml"
    middle = ([f"Action: Generating default orvanta.yaml in {tmp_path}...", f"Created: {config}"] if overwrite else
              [f"Skipping: {config} already exists. Use --overwrite if needed."])
    # The tests folder exists already: it is not reported as created.
    assert lines == ([f"Initializing Orvanta Project at: {tmp_path}"] + middle + closing(str(tmp_path), tmp_path))
    after = tree(tmp_path)
    assert after["orvanta.yaml"] == (first["orvanta.yaml"] if overwrite else "edited by the user\n")
    for name in ("README.md", "pytest.ini", "tests/test_sample.py", "SKILL.md"):
        assert after[name] == "edited by the user\n"


@pytest.mark.parametrize("dangling", [False, True])
def test_overwrite_replaces_a_linked_configuration_by_a_fresh_file(tmp_path, scaffold, dangling):
    scaffold(project_folder=str(tmp_path / "fresh"))
    defaults = (tmp_path / "fresh/orvanta.yaml").read_text()
    project = tmp_path / "project"
    project.mkdir()
    outside = tmp_path / "shared.yaml"
    if not dangling:
        outside.write_text("someone else's file\n")
    (project / "orvanta.yaml").symlink_to(outside)
    scaffold(project_folder=str(project), overwrite=True)
    config = project / "orvanta.yaml"
    assert not config.is_symlink() and config.read_text() == defaults
    assert (outside.read_text() == "someone else's file\n") if not dangling else not outside.exists()


def test_overwrite_leaves_a_hard_linked_configuration_s_other_name_alone(tmp_path, scaffold):
    project = tmp_path / "project"
    project.mkdir()
    outside = tmp_path / "shared.yaml"
    outside.write_text("someone else's file\n")
    os.link(outside, project / "orvanta.yaml")
    scaffold(project_folder=str(project), overwrite=True)
    assert outside.read_text() == "someone else's file\n" and outside.stat().st_nlink == 1
    assert (project / "orvanta.yaml").read_text().startswith("# Orvanta Configuration\n")
    assert [p.name for p in project.iterdir() if p.name.endswith(".new")] == []


def link_to_outside_folder(project, outside):
    outside.mkdir()
    (outside / "theirs.py").write_text("theirs\n")
    (project / "tests").symlink_to(outside)


# (case, what stands in the project, overwrite, error, start of its message); {p} is the project, {o} outside
IN_THE_WAY = [
    ("linked tests folder", link_to_outside_folder, False, FileExistsError,
     "tests in {p} is a symbolic link (to {o}): Orvanta writes only inside the project"),
    ("dangling tests link", lambda p, o: (p / "tests").symlink_to(o), False, FileExistsError,
     "tests in {p} is a symbolic link (to {o}, which does not lead to a folder)"),
    ("tests is a file", lambda p, o: (p / "tests").write_text("mine\n"), True, FileExistsError,
     "tests in {p} is a file where the project's folder tests goes"),
    ("configuration is a folder, overwrite", lambda p, o: (p / "orvanta.yaml").mkdir(), True, IsADirectoryError,
     "orvanta.yaml in {p} is a folder, so --overwrite cannot replace it"),
]


@pytest.mark.parametrize("prepare, overwrite, error, message", [case[1:] for case in IN_THE_WAY],
                         ids=[case[0] for case in IN_THE_WAY])
def test_what_is_in_the_way_is_said_before_anything_is_written(tmp_path, scaffold, tree, capsys, prepare,
                                                               overwrite, error, message):
    project, outside = tmp_path / "project", tmp_path / "outside"
    project.mkdir()
    prepare(project, outside)
    before, outside_before = tree(project), tree(tmp_path)
    with pytest.raises(error) as raised:
        scaffold(project_folder=str(project), overwrite=overwrite)
    assert str(raised.value).startswith(message.format(p=project, o=outside))
    assert str(raised.value).endswith("Nothing was written.")
    assert tree(project) == before and tree(tmp_path) == outside_before
    assert capsys.readouterr().out == f"Initializing Orvanta Project at: {project}\n"


def test_the_sample_test_is_never_written_through_a_linked_tests_folder(tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    (tmp_path / "project").mkdir()
    (tmp_path / "project" / "tests").symlink_to(outside)
    with pytest.raises(FileExistsError, match="is a symbolic link"):
        SetupManager().generate_sample_test(tmp_path / "project")
    assert list(outside.iterdir()) == []


def test_occupied_targets_are_left_alone(tmp_path, scaffold):
    (tmp_path / "README.md").mkdir()  # a folder where the guide would go
    outside = tmp_path.parent / f"{tmp_path.name}-outside.md"
    (tmp_path / "SKILL.md").symlink_to(outside)  # a dangling link: nothing is written through it

    lines = scaffold(project_folder=str(tmp_path))

    assert "Created: README.md" not in lines and "Created: SKILL.md" not in lines
    assert (tmp_path / "README.md").is_dir() and not outside.exists()
    assert "Created: pytest.ini" in lines


def test_failures_reach_the_caller(tmp_path, scaffold, capsys):
    (tmp_path / "file").write_text("not a folder")
    with pytest.raises(FileExistsError):
        scaffold(project_folder=str(tmp_path / "file"))
    assert capsys.readouterr().out == f"Initializing Orvanta Project at: {tmp_path / 'file'}\n"

    with pytest.raises(FileNotFoundError):
        SetupManager().generate_sample_test(tmp_path)  # no tests folder


def test_generators_are_called_through_the_instance(tmp_path, capsys):
    class Minimal(SetupManager):
        def generate_readme(self, project_path):
            print("own readme")

    manager = Minimal()
    manager.generate_skill_guide = lambda project_path: None
    manager.full_setup(types.SimpleNamespace(project_folder=str(tmp_path)))
    assert "own readme" in capsys.readouterr().out.splitlines()
    assert not (tmp_path / "README.md").exists() and not (tmp_path / "SKILL.md").exists()
    assert (tmp_path / "pytest.ini").exists()


def test_platform_fields():
    import platform

    manager = SetupManager()
    assert (manager.os, manager.is_mac, manager.is_windows) == (
        platform.system(), platform.system() == "Darwin", platform.system() == "Windows")
