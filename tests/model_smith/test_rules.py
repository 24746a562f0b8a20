"""The built-in generation rules: their Markdown form, the rules the model must follow, and a catalogue that
names only calls the framework has."""

import ast
import json
import re

import pytest

from orvanta.ai import model_smith
from orvanta.api.mobile import Mobile

RULES = model_smith.build_production_rules()

HEADINGS = [
    "## Main Goal",
    "## Existing Code Rules",
    "## SOM Structure",
    "## Testcase Style",
    "## Locator Rules",
    "## Core Mobile API",
    "## Element Attributes API",
    "## Fluent Element API",
    "## PanelForm API",
    "## Recorded Step Conversion",
    "## Output Contract",
    "## Final Checklist",
]


def code_blocks(text):
    """(language, body) of every fenced block; fails on a fence left open."""
    blocks, language, body = [], None, []
    for line in text.split("\n"):
        if language is None and line.startswith("```"):
            language, body = line[3:], []
        elif language is not None and line == "```":
            blocks.append((language, "\n".join(body)))
            language = None
        elif language is not None:
            body.append(line)
    assert language is None, "a code fence is left open"
    return blocks


def test_text_is_one_markdown_document_of_the_template_form():
    assert RULES == model_smith.build_production_rules()
    assert RULES.startswith(model_smith.EXPECTED_TEMPLATE_HEADING + "\n\n")
    assert RULES.endswith("\n- Python syntax is valid.")
    assert not RULES.startswith("```") and not RULES.endswith("```")
    assert [line for line in RULES.split("\n") if line.startswith("# ")] == [model_smith.EXPECTED_TEMPLATE_HEADING]
    assert [line for line in RULES.split("\n") if line.startswith("## ")] == HEADINGS
    languages = [language for language, _ in code_blocks(RULES)]
    assert languages.count("python") == 27 and languages.count("json") == 1 and len(languages) == 28


@pytest.mark.parametrize(
    "rule",
    [
        "- `screens/*.py` for reusable Screen Object Model classes.",
        "- Do not generate grouped files like `login_screens.py` or `all_screens.py`.",
        "Treat existing files as authoritative.",
        "- Return the same existing file path.",
        "- Preserve existing imports, constants, class names, methods, and behavior.",
        "- File name must be snake_case: `depot_login_screen.py`.",
        "- Class name must be PascalCase: `DepotLoginScreen`.",
        "- Set `SCREEN_IDENTIFIER` when Activity name is known.",
        "- Return `self` unless existing project style returns next screen.",
        "Do not convert locators. Keep text, resource-id, content-desc, XPath, and hints exactly as recorded.",
        "Return JSON only. No markdown outside JSON.",
        "Each file must contain full final content, not a diff.",
        "self.ok, self.cancel, self.save, self.yes, self.no",
    ],
)
def test_quoted_rules_stand_as_lines_of_their_own(rule):
    assert rule in RULES.split("\n")


def test_every_python_block_is_valid_python_and_the_answer_example_is_the_contract():
    blocks = code_blocks(RULES)
    for language, body in blocks:
        if language == "python":
            ast.parse(body)
    (answer,) = [json.loads(body) for language, body in blocks if language == "json"]
    assert list(answer) == ["summary", "files"]
    paths = [entry["path"] for entry in answer["files"]]
    assert paths == ["screens/user_login_screen.py", "tests/test_kvb_delivery_flow.py"]
    assert answer["files"][0]["content"].startswith("from orvanta.api.panel_form import PanelForm\n")
    # The example answer passes the generator's own path rules.
    assert [model_smith.safe_relative_path(path) for path in paths] == paths


def test_catalogue_names_only_operations_that_exist():
    catalogue = "\n".join(body for language, body in code_blocks(RULES) if language == "python")
    mobile_calls = set(re.findall(r"^mobile\.(\w+)", catalogue, re.M))
    missing = {name for name in mobile_calls if not hasattr(Mobile, name)} - {"signature"}  # an instance field
    assert not missing
    panel_form = pytest.importorskip("orvanta.api.panel_form", reason="screen objects are not built yet")
    screen_calls = set(re.findall(r"^self\.(\w+)\(", catalogue, re.M))
    assert {name for name in screen_calls if not hasattr(panel_form.PanelForm, name)} == set()
