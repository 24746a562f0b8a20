"""full_setup with a template folder: the copy rules as one table, metadata, and a second run."""

import os
import stat

import pytest

import orvanta

OLD = 1_600_000_000  # times given to the template, so copied times can be told from new ones

# What an empty project receives: the template less its top-level __init__.py, links followed.
COPY = {
    "conftest.py": "template conftest\n",
    "linked.txt": "outside the template\n",
    "notes.md": "template notes\n",
    "pages": "/",
    "pages/__init__.py": "pages package\n",
    "pages/login_page.py": "template login page\n",
    "pages/sub": "/",
    "pages/sub/deep.txt": "deep\n",
}


@pytest.fixture
def boilerplate(tmp_path, monkeypatch):
    """A template folder put where the package looks for it."""
    root = tmp_path / "boilerplate"
    (root / "pages" / "sub").mkdir(parents=True)
    files = {"__init__.py": "template package marker\n", **{k: v for k, v in COPY.items() if v != "/"}}
    files.pop("linked.txt")
    for name, text in files.items():
        (root / name).write_text(text)
        os.chmod(root / name, 0o640)
        os.utime(root / name, (OLD, OLD))
    (tmp_path / "outside.txt").write_text(COPY["linked.txt"])
    (root / "linked.txt").symlink_to(tmp_path / "outside.txt")
    for folder in (root / "pages" / "sub", root / "pages"):
        os.chmod(folder, 0o750)
        os.utime(folder, (OLD, OLD))
    monkeypatch.setattr(orvanta, "BOILERPLATE_DIR", root)
    return root


def copied_lines(lines):
    """The lines between the copy's first and last message."""
    start = next(i for i, line in enumerate(lines) if line.startswith("Action: Copying boilerplate template"))
    end = lines.index("Boilerplate template copied successfully.")
    return lines[start + 1:end]


KEPT = "mine\n"
FOLDER_KEPT = "Skipping: {} is a folder in the project; it is not replaced by the template's file."

# (case, what the project holds first, overwrite, how the result differs from COPY, the copy's messages)
CASES = [
    ("file, missing", {}, False, {}, []),
    ("file, exists", {"conftest.py": KEPT}, False, {"conftest.py": KEPT},
     ["Skipping: conftest.py already exists. Use --overwrite to overwrite."]),
    ("file, exists, overwrite", {"conftest.py": KEPT}, True, {}, []),
    ("top-level __init__.py of the project untouched", {"__init__.py": KEPT}, True, {"__init__.py": KEPT}, []),
    ("folder, missing, overwrite", {}, True, {}, []),
    ("folder, exists: merged", {"pages/login_page.py": KEPT, "pages/mine.py": KEPT, "pages/own": "/"}, False,
     {"pages/mine.py": KEPT, "pages/own": "/"}, []),
    ("folder, exists, overwrite: merged, nothing of the user's deleted",
     {"pages/login_page.py": KEPT, "pages/mine.py": KEPT, "pages/own": "/"}, True,
     {"pages/mine.py": KEPT, "pages/own": "/"}, []),
    ("folder over a file of the project", {"pages": KEPT}, False,
     {"pages": KEPT, "pages/__init__.py": None, "pages/login_page.py": None, "pages/sub": None,
      "pages/sub/deep.txt": None},
     ["Skipping: pages already exists. Use --overwrite to overwrite."]),
    ("folder over a file of the project, overwrite", {"pages": KEPT}, True, {}, []),
    ("file over a folder of the project", {"notes.md": "/", "notes.md/keep.txt": KEPT}, True,
     {"notes.md": "/", "notes.md/keep.txt": KEPT}, [FOLDER_KEPT.format("notes.md")]),
    ("file inside a folder over a folder of the project", {"pages/sub/deep.txt": "/"}, False,
     {"pages/sub/deep.txt": "/"}, [FOLDER_KEPT.format(os.path.join("pages", "sub", "deep.txt"))]),
]


@pytest.mark.parametrize("before, overwrite, changes, messages", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_copy_rules(tmp_path, boilerplate, scaffold, tree, before, overwrite, changes, messages):
    project = tmp_path / "project"
    project.mkdir()
    for name, content in sorted(before.items()):
        if content == "/":
            (project / name).mkdir(parents=True)
        else:
            (project / name).parent.mkdir(parents=True, exist_ok=True)
            (project / name).write_text(content)

    lines = scaffold(project_folder=str(project), overwrite=overwrite)

    expected = {name: text for name, text in {**COPY, **changes}.items() if text is not None}
    assert tree(project) == dict(sorted(expected.items()))
    assert copied_lines(lines) == messages


def test_copies_keep_permission_bits_and_times(tmp_path, boilerplate, scaffold):
    project = tmp_path / "project"
    scaffold(project_folder=str(project))
    for name in ("conftest.py", "pages/login_page.py", "pages/sub/deep.txt", "pages", "pages/sub"):
        copied, source = (project / name).stat(), (boilerplate / name).stat()
        assert stat.S_IMODE(copied.st_mode) == stat.S_IMODE(source.st_mode), name
        assert copied.st_mtime == OLD, name
    assert not (project / "linked.txt").is_symlink()


def test_boilerplate_road_generates_nothing_and_a_second_run_skips_top_level_files(tmp_path, boilerplate,
                                                                                   scaffold, tree):
    project = tmp_path / "project"
    first = scaffold(project_folder=str(project))
    (project / "pages" / "login_page.py").write_text("edited\n")
    (project / "pages" / "extra.py").write_text("mine\n")
    second = scaffold(project_folder=str(project))

    ending = ["", f"Orvanta Project is now Initialized in {project}!", "Next steps:",
              f"1. Open {project}/orvanta.yaml", "2. Set your adb_path and scrcpy_path manually.",
              "3. Start automating!"]
    assert first == [f"Initializing Orvanta Project at: {project}",
                     f"Action: Copying boilerplate template from {boilerplate} to {project} ...",
                     "Boilerplate template copied successfully."] + ending
    assert second[-6:] == ending
    assert sorted(copied_lines(second)) == [f"Skipping: {name} already exists. Use --overwrite to overwrite."
                                            for name in ("conftest.py", "linked.txt", "notes.md")]
    # Files inside the template's folders are replaced by its versions; the project's own stay.
    assert tree(project) == dict(sorted({**COPY, "pages/extra.py": "mine\n"}.items()))


@pytest.mark.parametrize("link", ["symbolic", "dangling", "hard"])
def test_links_in_the_project_are_replaced_not_written_through(tmp_path, boilerplate, scaffold, link):
    project = tmp_path / "project"
    (project / "pages").mkdir(parents=True)
    targets = [tmp_path / "theirs-conftest.py", tmp_path / "theirs-login.py"]
    for target, name in zip(targets, ("conftest.py", "pages/login_page.py")):
        if link != "dangling":
            target.write_text("someone else's\n")
        if link == "hard":
            os.link(target, project / name)
        else:
            (project / name).symlink_to(target)
    scaffold(project_folder=str(project), overwrite=True)
    for target, name in zip(targets, ("conftest.py", "pages/login_page.py")):
        assert not (project / name).is_symlink() and (project / name).read_text() == COPY[name]
        assert (target.read_text() == "someone else's\n") if link != "dangling" else not target.exists()
    assert sorted(path.name for path in project.rglob("*.new")) == []


@pytest.mark.parametrize("linked", ["pages", "pages/sub"])
def test_a_linked_folder_of_the_project_is_refused_before_anything_is_copied(tmp_path, boilerplate, scaffold,
                                                                             tree, linked):
    project, outside = tmp_path / "project", tmp_path / "outside"
    (project / "pages").mkdir(parents=True)
    outside.mkdir()
    (outside / "login_page.py").write_text("theirs\n")
    if linked == "pages":
        os.rmdir(project / "pages")
    (project / linked).symlink_to(outside)
    before, outside_before = tree(project), tree(outside)
    with pytest.raises(FileExistsError) as raised:
        scaffold(project_folder=str(project), overwrite=True)
    assert str(raised.value).startswith(f"{os.path.join(*linked.split('/'))} in {project} is a symbolic link "
                                        f"(to {outside}): Orvanta writes only inside the project")
    assert tree(project) == before and tree(outside) == outside_before
