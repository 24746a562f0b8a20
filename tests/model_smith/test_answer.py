"""Reading the model's answer: the client call, JSON extraction, file normalisation and the test-case
guarantee."""

import json
import sys
import types

import pytest

from orvanta.ai import model_smith

GeneratedFile = model_smith.GeneratedFile


@pytest.fixture
def fake_gate(monkeypatch):
    """A stand-in model client module: records each client made and each prompt sent."""
    calls = []
    module = types.ModuleType("orvanta.ai.model_gate")

    class ModelGate:
        answer = "{}"

        def __init__(self, config_path="orvanta.yaml"):
            calls.append(("init", config_path))

        def send_prompt(self, *args, **kwargs):
            calls.append(("send", args, kwargs))
            if isinstance(self.answer, Exception):
                raise self.answer
            return self.answer

    module.ModelGate = ModelGate
    monkeypatch.setitem(sys.modules, "orvanta.ai.model_gate", module)
    return types.SimpleNamespace(gate=ModelGate, calls=calls)


def test_one_new_client_per_call_with_the_fixed_instruction(fake_gate):
    fake_gate.gate.answer = "  ```json\n{\"files\": []}\n```\n"
    assert model_smith.call_gemini_raw("the prompt") == "  ```json\n{\"files\": []}\n```\n"
    assert model_smith.call_gemini("again") == {"files": []}
    send = (
        "send",
        (),
        {
            "system_instruction": "You are a senior Orvanta automation agent. Output only raw JSON.",
            "usage_category": "Screen Object Model Code Generation",
        },
    )
    assert fake_gate.calls == [
        ("init", "brivell_config.py"), (send[0], ("the prompt",), send[2]),
        ("init", "brivell_config.py"), (send[0], ("again",), send[2]),
    ]


def test_client_errors_pass_through(fake_gate):
    fake_gate.gate.answer = ValueError("GEMINI_API_KEY not found!")
    with pytest.raises(ValueError, match="GEMINI_API_KEY not found!"):
        model_smith.call_gemini_raw("p")


OBJECT = {"summary": "s", "files": [{"path": "screens/a.py", "content": "x"}]}


@pytest.mark.parametrize(
    ("answer", "parsed"),
    [
        (json.dumps(OBJECT), OBJECT),
        ("```json\n" + json.dumps(OBJECT) + "\n```", OBJECT),
        ("\n  ```\n" + json.dumps(OBJECT) + "  \n```  \n", OBJECT),
        ("```JSON\n" + json.dumps(OBJECT) + "\n```", OBJECT),
        ("```python\n" + json.dumps(OBJECT) + "\n```", OBJECT),
        ("Here you are:\n" + json.dumps(OBJECT, indent=2) + "\nGood luck.", OBJECT),
        ("null", None),
        ("[1, 2]", [1, 2]),
        ('"just text"', "just text"),
    ],
)
def test_parse_generation_reads(answer, parsed):
    assert model_smith.parse_generation(answer) == parsed


@pytest.mark.parametrize(
    ("answer", "message"),
    [
        ("no json here", "Expecting value: line 1 column 1"),
        ('{"a": 1} and then {"b": 2}', "Extra data"),
        ("prose { not json } prose", "Expecting property name"),
        ("```json\n```", "Expecting value"),
    ],
)
def test_parse_generation_errors_are_json_syntax_errors(answer, message):
    with pytest.raises(json.JSONDecodeError, match=message):
        model_smith.parse_generation(answer)


@pytest.mark.parametrize(
    ("generated", "files"),
    [
        (
            {"files": [{"path": "/screens/login_screen.py", "content": "  x  "},
                       {"path": "screens\\a.py", "content": "  \n "}]},
            [GeneratedFile("screens/login_screen.py", "x\n")],
        ),
        ({"files": [{"path": "../../tests/x.py", "content": "a\n\n\n"}]}, [GeneratedFile("tests/x.py", "a\n")]),
        ({"summary": "no files"}, []),
        ({"files": None}, []),
        ({"files": []}, []),
        ({"files": [{"path": "screens/a.py"}]}, []),
        ({"files": [{"path": "pages/p.py", "content": "p"}, {"path": "tests/t.py", "content": "t"}]},
         [GeneratedFile("pages/p.py", "p\n"), GeneratedFile("tests/t.py", "t\n")]),
    ],
)
def test_normalize_generated_files(generated, files, logs):
    assert model_smith.normalize_generated_files(generated) == files
    assert [record for record in logs if record[0] == "WARNING"] == []


GOOD = {"path": "screens/good.py", "content": "good"}


@pytest.mark.parametrize(
    ("entry", "notice"),
    [
        ("screens/a.py", "Left out file entry 1 of the answer: it is not a JSON object."),
        (None, "Left out file entry 1 of the answer: it is not a JSON object."),
        ({"path": None, "content": "x"}, "Left out file entry 1 of the answer: its path is not text."),
        ({"path": 7, "content": "x"}, "Left out file entry 1 of the answer: its path is not text."),
        ({"path": "screens/\udc80.py", "content": "x"}, "Left out file entry 1 of the answer: its path is not text."),
        ({"path": "screens/a.py", "content": None}, "Left out screens/a.py: its content is not text."),
        ({"path": "screens/a.py", "content": 12}, "Left out screens/a.py: its content is not text."),
        ({"path": "screens/a.py", "content": ["x"]}, "Left out screens/a.py: its content is not text."),
        ({"path": "screens/a.py", "content": "x = '\udc80'"}, "Left out screens/a.py: its content is not text."),
        ({"path": "venv/lib/python3.11/site-packages/_distutils_hack/__init__.py", "content": "import os"},
         "Left out venv/lib/python3.11/site-packages/_distutils_hack/__init__.py: generated files belong under "
         "screens/, pages/ or tests/."),
        ({"path": "setup.py", "content": "x"},
         "Left out setup.py: generated files belong under screens/, pages/ or tests/."),
        ({"path": "review_files/x.py", "content": "x"},
         "Left out review_files/x.py: generated files belong under screens/, pages/ or tests/."),
        ({"path": "Screens/x.py", "content": "x"},
         "Left out Screens/x.py: generated files belong under screens/, pages/ or tests/."),
    ],
)
def test_an_entry_that_cannot_be_written_is_left_out_with_a_notice(entry, notice, logs):
    files = model_smith.normalize_generated_files({"files": [entry, GOOD]})
    assert files == [GeneratedFile("screens/good.py", "good\n")]
    assert [record for record in logs if record[0] == "WARNING"] == [("WARNING", notice)]


@pytest.mark.parametrize(
    ("generated", "error", "message"),
    [
        ({"files": [{"path": "./", "content": "x"}]}, ValueError, "Generated file path is empty."),
        ({"files": [{"content": ""}]}, ValueError, "Generated file path is empty."),
        ({"files": [{"path": ".git/hooks/pre_commit.py", "content": "x"}]}, ValueError, "not allowed"),
        ([1, 2], TypeError, "^The model's answer is not a JSON object.$"),
        ("text", TypeError, "^The model's answer is not a JSON object.$"),
        ({"files": 3}, TypeError, '^The model\'s answer has no list of "files".$'),
        ({"files": "screens/a.py"}, TypeError, "no list of"),
        ({"files": {"path": "screens/a.py"}}, TypeError, "no list of"),
    ],
)
def test_normalize_refuses(generated, error, message):
    with pytest.raises(error, match=message):
        model_smith.normalize_generated_files(generated)


@pytest.mark.parametrize("path", ["screens/{key}.py", "tests/test_{key}.py", "screens/{key}/a.py"])
def test_a_path_holding_a_key_is_refused_without_showing_it(monkeypatch, path):
    key = "AIzaPathKey-123"
    monkeypatch.setenv("GEMINI_API_KEY", key)
    path = path.format(key=key)
    with pytest.raises(ValueError) as raised:
        model_smith.normalize_generated_files({"files": [{"path": path, "content": "x"}]})
    assert str(raised.value).startswith("Generated file path is not allowed: 'screens/***") or \
        str(raised.value).startswith("Generated file path is not allowed: 'tests/test_***")
    assert str(raised.value).endswith("(it holds a secret)") and key not in str(raised.value)
    with pytest.raises(ValueError, match="holds a secret"):
        model_smith.safe_relative_path(path)


@pytest.mark.parametrize("answer", ["{" * 400_000, "{ " * 200_000, "```x" + " " * 300_000 + "y"],
                         ids=["braces", "spaced braces", "fence and blanks"])
def test_an_unreadable_answer_is_refused_in_linear_time(answer):
    import time

    started = time.perf_counter()
    with pytest.raises(json.JSONDecodeError):
        model_smith.parse_generation(answer)
    assert time.perf_counter() - started < 2.0


SCRIPT = 'def test_recorded_flow(mobile):\n    mobile.launch_app("com.b")\n    mobile.tap("A")\n'
LOCAL_SCREEN = "screens/recorded_flow_screen.py"
LOCAL_TEST = "tests/test_recorded_flow.py"


@pytest.mark.parametrize(
    ("paths", "after"),
    [
        (["tests/test_login.py"], ["tests/test_login.py"]),
        (["screens/a.py", "tests\\test_b.py"], ["screens/a.py", "tests\\test_b.py"]),
        (["screens/a.py", "screens/b.py"], ["screens/a.py", "screens/b.py", LOCAL_SCREEN, LOCAL_TEST]),
        (["tests/unit/test_a.py"], ["tests/unit/test_a.py", LOCAL_SCREEN, LOCAL_TEST]),
        (["Tests/test_a.py"], ["Tests/test_a.py", LOCAL_SCREEN, LOCAL_TEST]),
        ([LOCAL_SCREEN], [LOCAL_SCREEN, LOCAL_TEST]),
        ([], [LOCAL_SCREEN, LOCAL_TEST]),
    ],
)
def test_ensure_testcase_files(paths, after):
    files = [GeneratedFile(path, "x\n") for path in paths]
    result = model_smith.ensure_testcase_files(files, SCRIPT, "com.a")
    assert result is files
    assert [entry.path for entry in files] == after
    if LOCAL_TEST in after:
        assert files[after.index(LOCAL_TEST)].content.count("mobile.launch_app('com.a')") == 1
    if paths == [LOCAL_SCREEN]:
        assert files[0].content == "x\n"  # the answer's own file is kept
