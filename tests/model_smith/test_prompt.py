"""The generation prompt: its sections, the project collectors and their limits."""

import ast
import os
from pathlib import Path

import pytest

from orvanta.ai import model_smith

GOLDEN = Path(__file__).parent / "golden"

TEMPLATE = "# Orvanta AI Code Generation Template\n\nFetched template body."


def test_golden_prompt_for_a_sample_project(sample_project, recorded_script):
    prompt = model_smith.build_prompt(
        TEMPLATE, recorded_script, "com.example.shop", str(sample_project), user_feedback="1. Use login()."
    )
    assert prompt == (GOLDEN / "prompt.txt").read_text(encoding="utf-8")


def test_project_without_folders_gives_the_fixed_texts(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    prompt = model_smith.build_prompt(TEMPLATE + "\n", "  mobile.tap('A')  ", "")
    expected_sections = {
        "## Existing SOM/POM Inventory": "No existing SOM/POM inventory found.",
        "## Recording Screenshot Evidence": "No screenshot evidence was captured for this generation.",
        "## Current App Package": "Unknown. Keep launch package from recorded code if present.",
        "## User Feedback / Regeneration Instructions": "None",
    }
    for heading, text in expected_sections.items():
        assert f"{heading}\n\n{text}\n\n## " in prompt
    assert "class.\n\nNo existing root screens/ or tests/ Python files were found. Create the needed files.\n\n" in prompt
    assert "precisely.\n\nNo previous generated review draft exists.\n\n" in prompt
    assert "```python\nmobile.tap('A')\n```\n\n" in prompt
    # A template ending in a line break leaves two empty lines before the closing line.
    assert prompt.endswith("Fetched template body.\n\n\nGenerate reusable Screen Object Model files and pytest "
                           "testcase files now. Return JSON only.\n")
    assert prompt.startswith("## Orvanta AI Generation Task - Highest Priority\n\nYou are updating")


def test_review_folder_with_only_screenshots_has_no_previous_files(tmp_path):
    (tmp_path / ".orvanta/ai_review/screenshots").mkdir(parents=True)
    assert model_smith.collect_previous_review_context(tmp_path) == "No previous generated screen/test files exist."


@pytest.mark.parametrize(
    ("length", "shown"),
    [
        (6000, "a" * 6000),
        (6001, "a" * 6000 + "\n# ... truncated for prompt context ..."),
    ],
)
def test_file_cut_at_the_character_limit(tmp_path, length, shown):
    (tmp_path / "screens").mkdir()
    (tmp_path / "screens/s.py").write_text("a" * length, encoding="utf-8")
    assert model_smith.collect_existing_project_context(tmp_path) == f"### screens/s.py\n```python\n{shown}\n```"


def test_limits_count_characters_not_bytes(tmp_path):
    (tmp_path / "tests").mkdir()
    (tmp_path / "tests/t.py").write_text("é" * 6000, encoding="utf-8")
    assert "truncated" not in model_smith.collect_existing_project_context(tmp_path)


def make_files(root, count):
    for index in range(count):
        folder = "pages" if index % 5 == 0 else "screens"
        path = root / folder / f"f{index:02d}.py"
        path.parent.mkdir(exist_ok=True)
        path.write_text(f"class C{index:02d}:\n    pass\n")


def test_contents_keep_the_first_twenty_in_path_order_and_the_inventory_lists_all(tmp_path):
    make_files(tmp_path, 25)
    contents = model_smith.collect_existing_project_context(tmp_path)
    shown = [line[4:] for line in contents.split("\n") if line.startswith("### ")]
    every = sorted(
        [f"pages/f{i:02d}.py" for i in range(0, 25, 5)] + [f"screens/f{i:02d}.py" for i in range(25) if i % 5]
    )
    assert shown == every[:20]
    inventory = model_smith.collect_existing_project_inventory(tmp_path).split("\n")
    assert [line.split(":")[0][2:] for line in inventory] == every


def test_unreadable_files_keep_their_places(tmp_path, monkeypatch):
    make_files(tmp_path, 25)
    original = Path.read_bytes

    def read_bytes(path):
        if int(path.stem[1:]) % 5 or path.parent.name == "pages":  # every one of the first twenty
            raise PermissionError(13, "Permission denied", str(path))
        return original(path)

    monkeypatch.setattr(Path, "read_bytes", read_bytes)
    assert model_smith.collect_existing_project_context(tmp_path) == "No readable existing screen/test files were found."
    monkeypatch.setattr(Path, "read_bytes", original)
    (tmp_path / ".orvanta/ai_review/screens").mkdir(parents=True)
    (tmp_path / ".orvanta/ai_review/screens/a.py").write_text("x")
    monkeypatch.setattr(Path, "read_bytes", lambda path: (_ for _ in ()).throw(OSError("gone")))
    assert model_smith.collect_previous_review_context(tmp_path) == (
        "No readable previous generated review files were found."
    )


def test_inventory_line_for_a_screen_with_a_test(tmp_path):
    (tmp_path / "screens").mkdir()
    (tmp_path / "screens/login_screen.py").write_text(
        "from orvanta.api.panel_form import PanelForm\n\n"
        "class LoginScreen(PanelForm):\n"
        "    SCREEN_IDENTIFIER = '.LoginActivity'\n"
        "    def __init__(self, mobile):\n        pass\n"
        "    def login(self):\n        pass\n\n"
        "def test_login():\n    pass\n"
    )
    assert model_smith.collect_existing_project_inventory(tmp_path) == (
        "- screens/login_screen.py: class LoginScreen(PanelForm) SCREEN_IDENTIFIER='.LoginActivity' "
        "methods=['__init__', 'login']; test test_login()"
    )


@pytest.mark.parametrize(
    ("source", "entry"),
    [
        ("class A:\n    pass\n", "class A"),
        ("class A(List[int]):\n    pass\n", "class A()"),
        ("class A(make(), m.Base, Other, metaclass=M):\n    pass\n", "class A(Base, Other)"),
        ("class A:\n    SCREEN_IDENTIFIER = ''\n", "class A"),
        ("class A:\n    SCREEN_IDENTIFIER = 'x\\n'\n", "class A SCREEN_IDENTIFIER='x\\n'"),
        ("class A:\n    SCREEN_IDENTIFIER = \"it's\"\n", 'class A SCREEN_IDENTIFIER="it\'s"'),
        ("class A:\n    X = SCREEN_IDENTIFIER = 'chained'\n", "class A SCREEN_IDENTIFIER='chained'"),
        ("class A:\n    SCREEN_IDENTIFIER = 'a' + 'b'\n    SCREEN_IDENTIFIER = 5\n", "class A"),
        ("if True:\n    class Hidden:\n        pass\n", None),
        ("async def test_a():\n    pass\ndef test_b():\n    pass\ndef other():\n    pass\n", "test test_b()"),
        ("class A:\n    async def go(self): pass\n    def __eq__(self, o): pass\n    class Inner: pass\n",
         "class A methods=['go', '__eq__']"),
    ],
)
def test_inventory_entries(tmp_path, source, entry):
    (tmp_path / "tests").mkdir()
    (tmp_path / "tests/t.py").write_text(source)
    expected = f"- tests/t.py: {entry}" if entry else (
        "No Python classes or tests were discovered in existing SOM/POM files.")
    assert model_smith.collect_existing_project_inventory(tmp_path) == expected


def test_screen_identifier_of_a_class_node():
    (node,) = ast.parse("class A:\n    SCREEN_IDENTIFIER: str = 'x'\n    SCREEN_IDENTIFIER = None\n").body
    assert model_smith.extract_screen_identifier(node) is None
    (node,) = ast.parse("class A:\n    SCREEN_IDENTIFIER = ''\n    SCREEN_IDENTIFIER = 'y'\n").body
    assert model_smith.extract_screen_identifier(node) == ""


def test_evidence_lists_the_last_thirty_screenshots(tmp_path):
    shots = tmp_path / ".orvanta/ai_review/screenshots"
    shots.mkdir(parents=True)
    for index in range(45):
        (shots / f"shot_{index:02d}.png").write_bytes(b"")
    (shots / "shot_99.jpg").write_bytes(b"")
    (shots / "sub").mkdir()
    (shots / "sub/shot_98.png").write_bytes(b"")
    lines = model_smith.collect_screenshot_evidence(tmp_path).split("\n")
    assert lines == [f"- .orvanta/ai_review/screenshots/shot_{index:02d}.png" for index in range(15, 45)]
    for stray in shots.iterdir():
        if stray.is_dir():
            continue
        stray.unlink()
    assert model_smith.collect_screenshot_evidence(tmp_path) == (
        "No screenshot evidence was captured for this generation.")


def test_relative_project_root_and_paths_in_module_constants(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "screens").mkdir()
    (tmp_path / "screens/a.py").write_text("class A:\n    pass\n")
    assert model_smith.collect_existing_project_inventory(".") == "- screens/a.py: class A"
    assert model_smith.REVIEW_DIR == Path(".orvanta") / "ai_review"
    assert (model_smith.MAX_CONTEXT_FILES, model_smith.MAX_CONTEXT_CHARS_PER_FILE) == (20, 6000)
    assert os.fspath(model_smith.REVIEW_DIR) == os.path.join(".orvanta", "ai_review")
