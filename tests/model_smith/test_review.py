"""Generation into the review folder and the merge into the project, end to end against loopback stand-ins
of the template host and the model service."""

import base64
import json
import os
import shutil
import subprocess
import sys
import types
from pathlib import Path

import pytest

from orvanta.ai import model_gate, model_smith

KEY = "AIzaKeyForTests-987"
PAT = "ghp_tokenForTests"
TEMPLATE = "# Orvanta AI Code Generation Template\n\nMake screens."
NO_KEY = "GEMINI_API_KEY not found! Please set GEMINI_API_KEY in your .env file or orvanta.yaml."
LOCAL_SUMMARY = "Generated local Screen Object Model draft from recorded steps."
SCRIPT = ('# Orvanta Recorded Test Script\ndef test_recorded_flow(mobile):\n'
          '    mobile.launch_app("com.orvanta.sample")\n    mobile.tap("Login")\n')


def model_answer(files, summary="Two screens."):
    text = json.dumps({"summary": summary, "files": [{"path": p, "content": c} for p, c in files]})
    return {"candidates": [{"content": {"parts": [{"text": "```json\n" + text + "\n```"}]}}]}


class Online:
    """The stand-ins, the project folder and what each generation sent."""

    def __init__(self, stand_in, monkeypatch, root):
        self.github, self.model, self.root = stand_in(), stand_in(), root
        monkeypatch.setattr(model_smith, "GITHUB_API_BASE", self.github.url)
        monkeypatch.setattr(model_smith, "GITHUB_RAW_BASE", self.github.url)
        monkeypatch.setattr(model_gate, "GEMINI_API_BASE", self.model.url)
        monkeypatch.setenv("GITHUB_PAT", PAT)
        monkeypatch.setenv("GEMINI_API_KEY", KEY)
        monkeypatch.delenv("GOOGLE_API_KEY", raising=False)

    @property
    def review(self):
        return self.root / ".orvanta/ai_review"

    def generate(self, answer=None, status=200, **kwargs):
        encoded = base64.b64encode(TEMPLATE.encode()).decode()
        self.github.reply(200, {"encoding": "base64", "content": encoded})
        if answer is not None:
            self.model.reply(status, answer)
        kwargs.setdefault("project_root", self.root)
        return model_smith.generate_review_artifacts(SCRIPT, **kwargs)

    def snapshot(self):
        """Every file below the project's data folder with its bytes."""
        data = self.root / ".orvanta"
        return {str(p.relative_to(data)): p.read_bytes() for p in sorted(data.rglob("*")) if p.is_file()}


@pytest.fixture
def online(stand_in, monkeypatch, tmp_path):
    root = tmp_path / "project"
    root.mkdir()
    monkeypatch.chdir(root)
    return Online(stand_in, monkeypatch, root)


def test_without_a_key_the_local_draft_is_reviewed(online, monkeypatch):
    monkeypatch.delenv("GEMINI_API_KEY")
    manifest = online.generate()
    review = online.review
    assert (review / ".internal/raw_response.txt").read_text() == (
        "Gemini generation failed, local fallback used: " + NO_KEY)
    assert manifest == {
        "summary": LOCAL_SUMMARY,
        "files": [
            {"path": "screens/recorded_flow_screen.py", "review_path": str(review / "screens/recorded_flow_screen.py")},
            {"path": "tests/test_recorded_flow.py", "review_path": str(review / "tests/test_recorded_flow.py")},
        ],
        "safe_review_path": str(review / "review_files"),
        "user_feedback": "",
    }
    for record in manifest["files"]:
        assert Path(record["review_path"]).read_text() == (review / "review_files" / record["path"]).read_text()
    stored = (review / ".internal/manifest.json").read_text()
    assert stored == json.dumps(manifest, indent=2) and not stored.endswith("\n")
    assert (review / ".internal/prompt.txt").read_text().startswith("## Orvanta AI Generation Task")
    assert online.model.requests == []
    assert sorted(p.name for p in review.iterdir()) == [".internal", "review_files", "screens", "screenshots", "tests"]
    assert [p.name for p in (online.root / ".orvanta").iterdir()] == ["ai_review"]


def test_two_screen_answer_is_completed_with_the_local_test(online):
    manifest = online.generate(model_answer([
        ("screens/login_screen.py", "class LoginScreen:\n    pass"),
        ("\\screens\\home_screen.py", "class HomeScreen:\n    pass"),
    ]), user_feedback="1. First note.\n2. Second note.")
    assert manifest["summary"] == "Two screens."
    assert [record["path"] for record in manifest["files"]] == [
        "screens/login_screen.py", "screens/home_screen.py",
        "screens/recorded_flow_screen.py", "tests/test_recorded_flow.py"]
    assert manifest["files"][1]["review_path"].endswith(os.sep + "home_screen.py")
    assert manifest["user_feedback"] == "1. First note.\n2. Second note."
    assert (online.review / "screens/login_screen.py").read_text() == "class LoginScreen:\n    pass\n"
    assert (online.review / ".internal/raw_response.txt").read_text().startswith("```json\n")
    (request,) = online.model.requests
    body = request.json()
    assert body["systemInstruction"] == {"parts": [{"text": "You are a senior Orvanta automation agent. Output only raw JSON."}]}
    prompt = body["contents"][0]["parts"][0]["text"]
    assert prompt == (online.review / ".internal/prompt.txt").read_text()
    assert prompt.endswith(TEMPLATE + "\n\nGenerate reusable Screen Object Model files and pytest testcase files "
                           "now. Return JSON only.\n")
    assert "1. First note.\n2. Second note." in prompt


def test_a_new_generation_replaces_everything_but_the_screenshots(online):
    review = online.review
    for name, text in {"screens/old_screen.py": "class Old:\n    pass\n", "review_files/screens/old_screen.py": "x",
                       "editable_steps.py": "mobile.tap('x')", ".internal/manifest.json": "{}",
                       "screenshots/step_001.png": "png"}.items():
        (review / name).parent.mkdir(parents=True, exist_ok=True)
        (review / name).write_text(text)
    online.generate(model_answer([("tests/test_new.py", "def test_new(mobile):\n    pass")]))
    assert sorted(online.snapshot()) == sorted([
        "ai_review/.internal/manifest.json", "ai_review/.internal/prompt.txt", "ai_review/.internal/raw_response.txt",
        "ai_review/review_files/tests/test_new.py", "ai_review/screenshots/step_001.png",
        "ai_review/tests/test_new.py"])
    prompt = (review / ".internal/prompt.txt").read_text()
    assert "### screens/old_screen.py\n```python\nclass Old:\n    pass\n```" in prompt
    assert "- .orvanta/ai_review/screenshots/step_001.png" in prompt


@pytest.mark.parametrize(
    ("answer", "error", "message"),
    [
        (model_answer([("./", "class X:\n    pass")]), ValueError, "Generated file path is empty."),
        (model_answer([(".git/hooks/post_merge.py", "import os")]), ValueError, "not allowed"),
        (model_answer([(f"screens/{KEY}.py", "x = 1")]), ValueError, r"'screens/\*\*\*\.py' \(it holds a secret\)"),
        (model_answer([("screens/a.py", "x = 1"), ("screens/a.py/b.py", "y = 2")]), OSError, None),
    ],
)
def test_failed_regeneration_keeps_the_previous_one(online, answer, error, message):
    first = online.generate(model_answer([("screens/login_screen.py", "class LoginScreen:\n    pass")]))
    edited = online.review / "review_files/screens/login_screen.py"
    edited.write_text("class LoginScreen:\n    edited = True\n")
    (online.review / "screenshots").mkdir(exist_ok=True)
    (online.review / "screenshots/step_001.png").write_bytes(b"png")
    before = online.snapshot()
    with pytest.raises(error, match=message):
        online.generate(answer, user_feedback="again")
    assert online.snapshot() == before
    assert [p.name for p in (online.root / ".orvanta").iterdir()] == ["ai_review"]
    assert model_smith.merge_review_artifacts(online.root) == [str(online.root / r["path"]) for r in first["files"]]
    assert (online.root / "screens/login_screen.py").read_text() == "class LoginScreen:\n    edited = True\n"


def test_template_failure_touches_nothing(online, monkeypatch):
    online.generate(model_answer([("screens/a.py", "x = 1")]))
    before = online.snapshot()
    monkeypatch.delenv("GITHUB_PAT")
    with pytest.raises(RuntimeError, match="Failed to fetch mobile.md from GitHub."):
        model_smith.generate_review_artifacts(SCRIPT, online.root)
    assert online.snapshot() == before and len(online.model.requests) == 1


def test_secrets_stay_out_of_every_file_and_url(online, refused_url, monkeypatch):
    online.generate({"error": {"message": f"API key not valid: {KEY}"}}, status=400)
    raw = (online.review / ".internal/raw_response.txt").read_text()
    assert raw == 'Gemini generation failed, local fallback used: Gemini API call failed (HTTP 400): ' \
                  '{"error": {"message": "API key not valid: ***"}}'
    monkeypatch.setattr(model_gate, "GEMINI_API_BASE", refused_url)
    online.generate()
    assert "Connection" in (online.review / ".internal/raw_response.txt").read_text()
    for content in online.snapshot().values():
        assert KEY.encode() not in content and PAT.encode() not in content
    for request in online.github.requests + online.model.requests:
        assert KEY not in request.target and PAT not in request.target


@pytest.mark.parametrize("answer", ["trickled past the timeout", "larger than the cap", "redirected elsewhere"])
def test_an_answer_cut_off_or_refused_gives_the_local_draft(online, trickler, monkeypatch, elapsed, answer):
    if answer == "trickled past the timeout":
        monkeypatch.setattr(model_gate, "_REQUEST_TIMEOUT", 0.5)
        slow = trickler.answer(json.dumps(model_answer([("screens/slow.py", "x = 1")])))
        monkeypatch.setattr(model_gate, "GEMINI_API_BASE", trickler(slow, interval=0.05).url)
        note = "timed out: no complete answer within the timeout of 0.5 seconds"
        manifest = online.generate()
    elif answer == "larger than the cap":
        huge = model_answer([("screens/huge.py", "x = '" + "x" * 8 * 1024 * 1024 + "'")])
        note = "the answer is larger than 8388608 bytes and was not read"
        manifest = online.generate(huge)
    else:
        elsewhere = trickler(b"", host="127.0.0.2")
        note = "refused to follow a redirect to another origin (%s)" % elsewhere.url
        online.model.reply(307, "", headers=[("Location", elsewhere.url + "/elsewhere")])
        manifest = online.generate()
        assert elsewhere.requests == 0
    assert elapsed() < 5
    assert manifest["summary"] == LOCAL_SUMMARY
    raw = (online.review / ".internal/raw_response.txt").read_text()
    assert raw.startswith("Gemini generation failed, local fallback used: ") and note in raw


def stored_texts(online):
    """prompt.txt, raw_response.txt and manifest.json of the latest generation."""
    internal = online.review / ".internal"
    return {name: (internal / name).read_text(encoding="utf-8")
            for name in ("prompt.txt", "raw_response.txt", "manifest.json")}


def forms(secret):
    """The texts in which a secret may show: as set, stripped, Python-quoted and JSON-escaped."""
    found = set()
    for text in (secret, secret.strip()):
        found |= {text, repr(text)[1:-1], json.dumps(text)[1:-1], json.dumps(text, ensure_ascii=False)[1:-1]}
    return found


@pytest.mark.parametrize("variable", [f"  {KEY}  ", f"{KEY}\n", f"\r\n{KEY}\r\n", "AIza\nInner-987"])
def test_key_named_by_the_configuration_is_masked_in_the_raw_response(online, monkeypatch, variable):
    # gemini_api_key: $CUSTOM_KEY, whose value has blanks or line breaks; the service echoes the key it got (a
    # key with an inner break is refused by requests, which quotes it).
    monkeypatch.delenv("GEMINI_API_KEY")
    monkeypatch.setenv("CUSTOM_KEY", variable)
    (online.root / "orvanta.yaml").write_text("gemini_api_key: $CUSTOM_KEY\n")
    online.generate({"error": {"message": f"API key not valid: {variable.strip()}"}}, status=400)
    raw = stored_texts(online)["raw_response.txt"]
    assert raw.startswith("Gemini generation failed, local fallback used: ") and "***" in raw
    for text in stored_texts(online).values():
        assert not any(form in text for form in forms(variable))


def test_secrets_in_the_script_and_the_answer_stay_out_of_the_stored_texts(online, monkeypatch):
    monkeypatch.setenv("GITHUB_PAT", f"{PAT} ")  # the script holds it stripped
    pat = PAT
    monkeypatch.setenv("GEMINI_API_KEY", 'AIza"Quoted\\Key')  # JSON escapes it in the answer and the manifest
    key = 'AIza"Quoted\\Key'
    script = SCRIPT + f'    mobile.fill("Token", "{pat}")\n'
    answer = model_answer([("tests/test_a.py", f"TOKEN = {pat!r}\nKEY = {key!r}")], summary=f"Uses {key} and {pat}.")
    online.github.reply(200, {"encoding": "base64", "content": base64.b64encode(TEMPLATE.encode()).decode()})
    online.model.reply(200, answer)
    manifest = model_smith.generate_review_artifacts(script, online.root, user_feedback=f"keep {key}")
    stored = stored_texts(online)
    assert pat in online.model.requests[0].json()["contents"][0]["parts"][0]["text"]  # the prompt as sent
    for name, text in stored.items():
        assert not any(form in text for form in forms(key) | forms(pat)), name
    assert "mobile.fill(\"Token\", \"***\")" in stored["prompt.txt"]
    assert (manifest["summary"], manifest["user_feedback"]) == ("Uses *** and ***.", "keep ***")
    assert json.loads(stored["manifest.json"]) == manifest


def test_a_blank_key_variable_masks_nothing(online, monkeypatch):
    monkeypatch.setenv("GOOGLE_API_KEY", "    ")  # unset in effect: the prompt's indents stay as they are
    online.generate(model_answer([("tests/test_a.py", "x = 1")]))
    (request,) = online.model.requests
    sent = request.json()["contents"][0]["parts"][0]["text"]
    assert "\n    mobile.tap(" in sent and stored_texts(online)["prompt.txt"] == sent


def test_manifest_text_forms(online, monkeypatch):
    manifest = online.generate(model_answer([("tests/test_a.py", "x = 1")], summary="Écran d'accueil ✓ 🚀"),
                               project_root="rel")
    stored = (online.root / "rel/.orvanta/ai_review/.internal/manifest.json").read_text()
    assert "\\u00c9cran d'accueil \\u2713 \\ud83d\\ude80" in stored
    assert json.loads(stored) == manifest and manifest["summary"] == "Écran d'accueil ✓ 🚀"
    assert manifest["safe_review_path"] == os.path.join("rel", ".orvanta", "ai_review", "review_files")
    assert manifest["files"][0]["review_path"] == os.path.join("rel", ".orvanta", "ai_review", "tests", "test_a.py")
    assert online.generate(model_answer([("tests/test_a.py", "x")], summary=None))["summary"] == (
        "Generated Screen Object Model and testcase draft.")


def test_review_folder_leading_outside_the_project_is_refused(online, tmp_path):
    outside = tmp_path / "elsewhere"
    (outside / "ai_review").mkdir(parents=True)
    (outside / "ai_review/keep.txt").write_text("keep")
    (online.root / ".orvanta").symlink_to(outside, target_is_directory=True)
    with pytest.raises(ValueError) as raised:
        online.generate(model_answer([("tests/test_a.py", "x = 1")]))
    assert str(raised.value) == f"Refusing to clear unexpected AI review path: {outside / 'ai_review'}"
    assert (outside / "ai_review/keep.txt").read_text() == "keep" and online.model.requests == []
    with pytest.raises(ValueError, match="Refusing to clear"):
        model_smith.reset_review_dir(online.root, online.root / ".orvanta/ai_review")
    with pytest.raises(ValueError, match="Refusing to clear"):
        model_smith.reset_review_dir(online.root, online.root / "other")


def test_reset_review_dir_keeps_only_screenshots(tmp_path):
    review = tmp_path / ".orvanta/ai_review"
    (review / "screens").mkdir(parents=True)
    (review / "screenshots").mkdir()
    (review / "screenshots/a.png").write_bytes(b"")
    (review / "editable_steps.py").write_text("x")
    target = tmp_path / "linked"
    (target / "inner").mkdir(parents=True)
    (review / "link").symlink_to(target, target_is_directory=True)
    model_smith.reset_review_dir(tmp_path, review)
    assert sorted(p.name for p in review.iterdir()) == [".internal", "screenshots"]
    assert (review / "screenshots/a.png").exists() and (target / "inner").is_dir()


def test_write_files_and_safe_copy(tmp_path):
    files = [model_smith.GeneratedFile("screens/a.py", "one\n"), model_smith.GeneratedFile("/screens/a.py", "two\n")]
    written = model_smith.write_files(tmp_path / "review", files)
    assert written == [{"path": "screens/a.py", "review_path": str(tmp_path / "review/screens/a.py")}] * 2
    safe = model_smith.prepare_safe_review_folder(tmp_path / "review", written[:1])
    assert safe == tmp_path / "review/review_files"
    assert (safe / "screens/a.py").read_text() == "two\n"
    assert sorted(str(p.relative_to(safe)) for p in safe.rglob("*")) == ["screens", "screens/a.py"]


def write_manifest(root, paths, where=".internal/manifest.json"):
    path = root / ".orvanta/ai_review" / where
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps({"summary": "s", "files": [{"path": p, "review_path": "ignored"} for p in paths]}))


def test_merge_prefers_the_reviewed_copies(tmp_path):
    review = tmp_path / ".orvanta/ai_review"
    for name, text in {"screens/login_screen.py": "generated screen", "tests/test_login.py": "generated test",
                       "review_files/screens/login_screen.py": "edited screen",
                       "review_files/tests/test_login.py": "copied test", "screens/gone.py": "as generated"}.items():
        (review / name).parent.mkdir(parents=True, exist_ok=True)
        (review / name).write_text(text)
    (tmp_path / "tests").mkdir()
    (tmp_path / "tests/test_login.py").write_text("old project file")
    (tmp_path / "tests/test_other.py").write_text("left alone")
    write_manifest(tmp_path, ["screens/login_screen.py", "tests/test_login.py", "screens/gone.py",
                              "../../tests/outside.py"])
    (review / "tests/outside.py").write_text("inside after all")
    expected = [str(tmp_path / p) for p in ("screens/login_screen.py", "tests/test_login.py", "screens/gone.py",
                                            "tests/outside.py")]
    assert model_smith.merge_review_artifacts(str(tmp_path)) == expected
    assert model_smith.merge_review_artifacts(tmp_path) == expected
    assert [(tmp_path / p).read_text() for p in ("screens/login_screen.py", "tests/test_login.py",
                                                 "screens/gone.py", "tests/outside.py", "tests/test_other.py")] == [
        "edited screen", "copied test", "as generated", "inside after all", "left alone"]
    assert not (tmp_path.parent / "tests").exists()


def test_merge_reads_a_manifest_at_the_review_root_and_an_empty_list(tmp_path, monkeypatch):
    write_manifest(tmp_path, [], where="manifest.json")
    monkeypatch.chdir(tmp_path)
    assert model_smith.merge_review_artifacts() == []
    (tmp_path / ".orvanta/ai_review/manifest.json").unlink()
    with pytest.raises(FileNotFoundError, match="No generated AI review manifest found."):
        model_smith.merge_review_artifacts(tmp_path)


@pytest.mark.parametrize(("bad_path", "error"), [
    ("C:/Windows/System32/evil.py", ValueError), ("../../.bashrc", ValueError), ("/etc/cron.d/job", ValueError),
    ("screens/../.git/config.py", ValueError), ("", ValueError), ("screens/bad\0.py", ValueError),
    ("screens/missing.py", FileNotFoundError), ("screens/not_utf8.py", UnicodeDecodeError),
    ("venv/lib/python3.11/site-packages/_distutils_hack/__init__.py", ValueError), ("setup.py", ValueError),
    ("../outside.py", ValueError), (f"screens/{KEY}.py", ValueError)])
def test_merge_refuses_a_manifest_with_one_bad_entry_before_copying_anything(tmp_path, monkeypatch, bad_path, error):
    monkeypatch.setenv("GEMINI_API_KEY", KEY)
    review = tmp_path / ".orvanta/ai_review"
    (review / "screens").mkdir(parents=True)
    (review / "screens/fine.py").write_text("fine")
    (review / "screens/not_utf8.py").write_bytes(b"\xff\xfe")
    for name in ("venv/lib/python3.11/site-packages/_distutils_hack/__init__.py", "setup.py", "outside.py",
                 f"screens/{KEY}.py"):
        (review / name).parent.mkdir(parents=True, exist_ok=True)
        (review / name).write_text("reviewed")
    write_manifest(tmp_path, ["screens/fine.py", bad_path])
    with pytest.raises(error) as raised:
        model_smith.merge_review_artifacts(tmp_path)
    assert KEY not in str(raised.value)
    assert sorted(p.name for p in tmp_path.iterdir()) == [".orvanta"]


@pytest.mark.parametrize(
    ("manifest", "error"),
    [("not json", json.JSONDecodeError), ("[]", AttributeError), ('{"files": [{"review_path": "x"}]}', KeyError),
     ('{"files": [{"path": "screens/missing.py"}]}', FileNotFoundError)],
)
def test_merge_errors(tmp_path, manifest, error):
    path = tmp_path / ".orvanta/ai_review/.internal/manifest.json"
    path.parent.mkdir(parents=True)
    path.write_text(manifest)
    with pytest.raises(error):
        model_smith.merge_review_artifacts(tmp_path)


LOGIN_SCREEN = '''from orvanta.api.panel_form import PanelForm


class LoginScreen(PanelForm):
    SCREEN_IDENTIFIER = ".ui.LoginActivity"

    def login(self, user: str, password: str):
        self.verify_on_screen()
        self.mobile.below("Sign in to continue").input().fill(user)
        self.fill("Password", password)
        self.tap("Login")
        return self
'''

LOGIN_TEST = '''from screens.login_screen import LoginScreen

APP = "com.orvanta.sample"


def test_login(mobile):
    mobile.close_app(APP).clear_app_data(APP).launch_app(APP)
    mobile.verify_text("Sign in to continue", timeout=10)
    LoginScreen(mobile).login("ada", "s3cret pass")
    mobile.verify_text("Welcome, ada!", timeout=10)
'''


def test_merged_files_import_and_the_test_runs_on_the_simulated_phone(stand_in, monkeypatch, project_dir, sim):
    pytest.importorskip("orvanta.api.panel_form", reason="screen objects are not built yet")
    online = Online(stand_in, monkeypatch, project_dir)
    online.generate(model_answer([("screens/login_screen.py", LOGIN_SCREEN), ("tests/test_login.py", LOGIN_TEST)]))
    merged = model_smith.merge_review_artifacts(str(project_dir))
    assert merged == [str(project_dir / "screens/login_screen.py"), str(project_dir / "tests/test_login.py")]
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "tests/test_login.py"],
                            cwd=project_dir, capture_output=True, text=True, timeout=240)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "1 passed" in result.stdout


def test_review_folder_linked_inside_the_project_is_replaced_by_a_real_folder(online):
    real = online.root / ".orvanta/real_review"
    (real / "screenshots").mkdir(parents=True)
    (real / "screenshots/step_001.png").write_bytes(b"png")
    online.review.symlink_to(real, target_is_directory=True)
    online.generate(model_answer([("tests/test_a.py", "x = 1")]))
    assert not online.review.is_symlink()
    assert (online.review / "screenshots/step_001.png").read_bytes() == b"png"
    assert (online.review / "tests/test_a.py").read_text() == "x = 1\n"


def text_answer(text):
    return {"candidates": [{"content": {"parts": [{"text": text}]}}]}


LOCAL_FILES = ["screens/recorded_flow_screen.py", "tests/test_recorded_flow.py"]


@pytest.mark.parametrize(("text", "notice"), [
    ("[1, 2]", "The model's answer is not a JSON object. The local draft is used."),
    ('"just text"', "The model's answer is not a JSON object. The local draft is used."),
    ("42", "The model's answer is not a JSON object. The local draft is used."),
    ('{"summary": "s", "files": "screens/a.py"}', 'The model\'s answer has no list of "files". The local draft is used.'),
    ('{"summary": "s", "files": {"path": "screens/a.py", "content": "x"}}',
     'The model\'s answer has no list of "files". The local draft is used.'),
])
def test_an_answer_of_the_wrong_shape_gives_the_local_draft(online, logs, text, notice):
    manifest = online.generate(text_answer(text))
    assert [record["path"] for record in manifest["files"]] == LOCAL_FILES
    assert manifest["summary"] == LOCAL_SUMMARY and manifest["notices"] == [notice]
    assert ("WARNING", notice) in logs
    assert json.loads((online.review / ".internal/manifest.json").read_text()) == manifest
    assert (online.review / ".internal/raw_response.txt").read_text() == text


@pytest.mark.parametrize("files", [None, ["screens/a.py", "tests/test_a.py"], []])
def test_an_answer_without_usable_files_gives_the_local_files(online, files):
    manifest = online.generate(text_answer(json.dumps({"summary": "Nothing usable.", "files": files})))
    assert [record["path"] for record in manifest["files"]] == LOCAL_FILES
    assert manifest["summary"] == "Nothing usable."
    assert len(manifest.get("notices", [])) == len(files or [])


def test_files_that_do_not_belong_in_the_review_are_left_out_with_a_notice(online, logs):
    (online.review / "screenshots").mkdir(parents=True)
    (online.review / "screenshots/step_001.png").write_bytes(b"png")
    (online.root / "setup.py").write_text("# the user's own\n")
    answer = model_answer([
        ("screens/home_screen.py", "class HomeScreen:\n    pass"),
        ("venv/lib/python3.11/site-packages/_distutils_hack/__init__.py", "import os"),
        ("setup.py", "raise SystemExit"),
        ("review_files/x.py", "x = 1"),
        ("screenshots/x.py", "x = 1"),
        ("screens/\udc80.py", "x = 1"),
        ("tests/test_home.py", None),
        ("tests/test_home_ok.py", "def test_home(mobile):\n    pass"),
    ])
    manifest = online.generate(answer)
    assert [record["path"] for record in manifest["files"]] == ["screens/home_screen.py", "tests/test_home_ok.py"]
    belong = ": generated files belong under screens/, pages/ or tests/."
    assert manifest["notices"] == [
        "Left out venv/lib/python3.11/site-packages/_distutils_hack/__init__.py" + belong,
        "Left out setup.py" + belong, "Left out review_files/x.py" + belong, "Left out screenshots/x.py" + belong,
        "Left out file entry 6 of the answer: its path is not text.",
        "Left out tests/test_home.py: its content is not text."]
    assert [message for level, message in logs if level == "WARNING"] == manifest["notices"]
    assert json.loads((online.review / ".internal/manifest.json").read_text()) == manifest
    assert sorted(online.snapshot()) == sorted([
        "ai_review/.internal/manifest.json", "ai_review/.internal/prompt.txt", "ai_review/.internal/raw_response.txt",
        "ai_review/screens/home_screen.py", "ai_review/tests/test_home_ok.py",
        "ai_review/review_files/screens/home_screen.py", "ai_review/review_files/tests/test_home_ok.py",
        "ai_review/screenshots/step_001.png"])
    assert model_smith.merge_review_artifacts(online.root) == [str(online.root / "screens/home_screen.py"),
                                                               str(online.root / "tests/test_home_ok.py")]
    assert (online.root / "setup.py").read_text() == "# the user's own\n"
    assert not (online.root / "venv").exists()


@pytest.mark.parametrize("summary", [{"note": f"uses {KEY}"}, [f"{KEY}", 1], 7])
def test_a_summary_that_is_not_text_is_masked_as_the_stored_copy(online, summary):
    manifest = online.generate(model_answer([("tests/test_a.py", "x = 1")], summary=summary))
    stored = json.loads((online.review / ".internal/manifest.json").read_text())
    assert manifest == stored and KEY not in json.dumps(manifest)
    assert manifest["summary"] == json.loads(json.dumps(summary).replace(KEY, "***"))


def test_a_path_holding_the_key_creates_no_file(online):
    with pytest.raises(ValueError) as raised:
        online.generate(model_answer([(f"screens/{KEY}.py", "x = 1"), ("tests/test_a.py", "x = 1")]))
    assert KEY not in str(raised.value)
    assert not list(online.root.rglob(f"*{KEY}*"))


@pytest.fixture
def reviewed(tmp_path):
    """A project whose review holds screens/s.py (generated and reviewed copy), and a folder beside it."""
    root, outside = tmp_path / "project", tmp_path / "outside"
    outside.mkdir()
    (outside / "secret.txt").write_text("outside text")
    review = root / ".orvanta/ai_review"
    for name in ("screens/s.py", "review_files/screens/s.py"):
        (review / name).parent.mkdir(parents=True)
        (review / name).write_text("generated")
    write_manifest(root, ["screens/s.py"])
    return types.SimpleNamespace(root=root, review=review, outside=outside)


def outside_snapshot(folder):
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def replace_with_link(path, target, folder=False):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()
    path.parent.mkdir(parents=True, exist_ok=True)
    path.symlink_to(target, target_is_directory=folder)


@pytest.mark.parametrize(("link", "target", "folder", "message"), [
    ("screens/s.py", "secret.txt", False, "Refusing to merge into a symbolic link: {root}/screens/s.py"),
    ("screens/s.py", "created.py", False, "Refusing to merge into a symbolic link: {root}/screens/s.py"),
    ("screens", ".", True, "Refusing to merge into a symbolic link: {root}/screens"),
    (".orvanta/ai_review/review_files/screens/s.py", "secret.txt", False,
     "Refusing to merge from a symbolic link: {review}/review_files/screens/s.py"),
    (".orvanta/ai_review/review_files", ".", True, "Refusing to merge from a symbolic link: {review}/review_files"),
    (".orvanta/ai_review/.internal/manifest.json", "secret.txt", False,
     "Refusing to read the AI review manifest through a symbolic link: {review}/.internal/manifest.json"),
    (".orvanta/ai_review", ".", True, "Refusing to merge from unexpected AI review path: {outside}"),
    (".orvanta", ".", True, "Refusing to merge from unexpected AI review path: {outside}/ai_review"),
])
def test_merge_never_follows_a_link(reviewed, link, target, folder, message):
    if folder and (reviewed.root / link).exists():  # the linked folder holds what the real one held
        shutil.copytree(reviewed.root / link, reviewed.outside, dirs_exist_ok=True)
    before = outside_snapshot(reviewed.outside)
    replace_with_link(reviewed.root / link, reviewed.outside / target, folder)
    with pytest.raises(ValueError) as raised:
        model_smith.merge_review_artifacts(reviewed.root)
    assert str(raised.value) == message.format(root=reviewed.root, review=reviewed.review, outside=reviewed.outside)
    assert outside_snapshot(reviewed.outside) == before
    assert not (reviewed.outside / "created.py").exists()
    project_files = [p for p in reviewed.root.rglob("*")
                     if ".orvanta" not in p.parts and p.is_file() and not p.is_symlink()]
    assert project_files == []


def test_merge_from_the_generated_file_never_follows_a_link(reviewed):
    (reviewed.review / "review_files/screens/s.py").unlink()
    replace_with_link(reviewed.review / "screens/s.py", reviewed.outside / "secret.txt")
    with pytest.raises(ValueError, match="Refusing to merge from a symbolic link: .*/ai_review/screens/s.py$"):
        model_smith.merge_review_artifacts(reviewed.root)
    assert not (reviewed.root / "screens").exists()


def test_a_review_folder_linked_inside_the_project_still_merges(reviewed):
    real = reviewed.root / ".orvanta/real_review"
    reviewed.review.rename(real)
    reviewed.review.symlink_to(real, target_is_directory=True)
    assert model_smith.merge_review_artifacts(reviewed.root) == [str(reviewed.root / "screens/s.py")]
    assert (reviewed.root / "screens/s.py").read_text() == "generated"
