"""The generation template, downloaded from loopback stand-ins of the code host's two interfaces."""

import base64
import binascii
import json
import time

import pytest
import requests

from orvanta.ai import model_gate, model_smith

PAT = "ghp_secretToken42"
TEMPLATE = "# Orvanta AI Code Generation Template\n\nBody of the template.\n"
FAILED = "Failed to fetch mobile.md from GitHub."
CONTENTS_PATH = "/repos/tarnwell-labs/readme/contents/mobile.md"
RAW_PATH = "/tarnwell-labs/readme/main/mobile.md"


def contents(text, encoding="base64", wrap=False):
    encoded = base64.b64encode(text.encode("utf-8") if isinstance(text, str) else text).decode("ascii")
    if wrap:
        encoded = "\n".join(encoded[i:i + 20] for i in range(0, len(encoded), 20)) + "\n"
    return {"name": "mobile.md", "encoding": encoding, "content": encoded}


@pytest.fixture
def hosts(stand_in, monkeypatch, tmp_path):
    """The contents interface and the raw-file host, with GITHUB_PAT set and the clock at a fixed second."""
    api, raw = stand_in(), stand_in()
    monkeypatch.setattr(model_smith, "GITHUB_API_BASE", api.url)
    monkeypatch.setattr(model_smith, "GITHUB_RAW_BASE", raw.url)
    monkeypatch.setenv("GITHUB_PAT", PAT)
    monkeypatch.setattr(time, "time", lambda: 1_700_000_000.75)
    monkeypatch.chdir(tmp_path)
    return api, raw


@pytest.mark.parametrize(
    ("contents_reply", "raw_reply", "outcome"),
    [
        ((200, contents(TEMPLATE, wrap=True)), None, TEMPLATE.strip()),
        ((200, contents("\n\n" + TEMPLATE + "\n")), None, TEMPLATE.strip()),
        ((404, {"message": "Not Found"}), (200, TEMPLATE), TEMPLATE.strip()),
        ((200, contents(TEMPLATE, encoding="none")), (200, "\n" + TEMPLATE), TEMPLATE.strip()),
        ((200, {"encoding": "base64", "content": ""}), (200, TEMPLATE), TEMPLATE.strip()),
        ((200, {}), (200, TEMPLATE), TEMPLATE.strip()),
        ((404, ""), (404, "Not Found"), (RuntimeError, FAILED)),
        ((500, ""), (200, " \n\t"), (RuntimeError, FAILED)),
        ((200, contents("   ")), None, (RuntimeError, "GitHub mobile.md must start with: "
                                                     "# Orvanta AI Code Generation Template")),
        ((200, contents("```md\n" + TEMPLATE + "```")), None,
         (RuntimeError, "GitHub mobile.md must not include markdown code fences such as ```md or closing ```.")),
        ((200, contents("# Other heading\n" + TEMPLATE)), None,
         (RuntimeError, "GitHub mobile.md must start with: # Orvanta AI Code Generation Template")),
        ((200, contents(TEMPLATE + "\n```python\nx = 1\n```\nend")), None, TEMPLATE + "\n```python\nx = 1\n```\nend"),
        ((200, "not json"), None, (json.JSONDecodeError, "Expecting value")),
        ((200, [contents(TEMPLATE)]), None, (TypeError, "not a JSON object")),
        ((200, {"encoding": "base64", "content": "abc"}), None, (binascii.Error, "padding")),
        ((200, contents(b"\xff\xfe template")), None, (UnicodeDecodeError, "utf-8")),
    ],
)
def test_template_outcomes(hosts, contents_reply, raw_reply, outcome):
    api, raw = hosts
    api.reply(*contents_reply)
    if raw_reply:
        raw.reply(*raw_reply)
    if isinstance(outcome, str):
        assert model_smith.load_mobile_template(".") == outcome
    else:
        error, message = outcome
        with pytest.raises(error) as raised:
            model_smith.load_mobile_template(".")
        assert message in str(raised.value)
    assert len(api.requests) == 1
    assert len(raw.requests) == (1 if raw_reply else 0)


def test_request_sequence_and_headers(hosts):
    api, raw = hosts
    api.reply(404, {"message": "Not Found"})
    raw.reply(200, TEMPLATE)
    model_smith.load_mobile_template(".")
    (first,), (second,) = api.requests, raw.requests
    assert (first.method, first.path, first.query) == (
        "GET", CONTENTS_PATH, [("ref", "main"), ("_", "1700000000")])
    assert {name: first.headers[name] for name in
            ("Authorization", "Accept", "Cache-Control", "Pragma", "X-GitHub-Api-Version")} == {
        "Authorization": f"Bearer {PAT}", "Accept": "application/vnd.github+json", "Cache-Control": "no-cache",
        "Pragma": "no-cache", "X-GitHub-Api-Version": "2022-11-28"}
    assert (second.method, second.path, second.query) == ("GET", RAW_PATH, [("_", "1700000000")])
    assert {name: second.headers[name] for name in ("Authorization", "Cache-Control", "Pragma")} == {
        "Authorization": f"token {PAT}", "Cache-Control": "no-cache", "Pragma": "no-cache"}
    assert "X-GitHub-Api-Version" not in second.headers


@pytest.mark.parametrize("pat", [None, ""])
def test_without_a_token_nothing_is_requested(hosts, monkeypatch, pat):
    if pat is None:
        monkeypatch.delenv("GITHUB_PAT")
    else:
        monkeypatch.setenv("GITHUB_PAT", pat)
    with pytest.raises(RuntimeError, match=FAILED):
        model_smith.load_mobile_template(".")
    assert hosts[0].requests == [] and hosts[1].requests == []


def test_connection_failure_ends_the_fetch_without_showing_the_token(hosts, refused_url, monkeypatch,
                                                                     secret_carried):
    monkeypatch.setattr(model_smith, "GITHUB_API_BASE", refused_url)
    with pytest.raises(requests.ConnectionError) as raised:
        model_smith.load_mobile_template(".")
    assert PAT not in str(raised.value)
    assert secret_carried(raised.value, PAT) == []  # nor in the frames and objects of requests that held it
    assert hosts[1].requests == []


@pytest.mark.parametrize("slow_host", ["contents", "raw"])
def test_each_download_ends_within_its_timeout(hosts, trickler, monkeypatch, elapsed, slow_host):
    assert model_smith._TEMPLATE_TIMEOUT == 15
    monkeypatch.setattr(model_smith, "_TEMPLATE_TIMEOUT", 0.5)
    api, raw = hosts
    if slow_host == "contents":
        slow = trickler(trickler.answer(json.dumps(contents(TEMPLATE))), interval=0.1)
        monkeypatch.setattr(model_smith, "GITHUB_API_BASE", slow.url)
        url = slow.url + CONTENTS_PATH
    else:
        api.reply(404, "")
        slow = trickler(trickler.answer(TEMPLATE), interval=0.1)
        monkeypatch.setattr(model_smith, "GITHUB_RAW_BASE", slow.url)
        url = slow.url + RAW_PATH
    with pytest.raises(requests.Timeout) as raised:
        model_smith.load_mobile_template(".")
    assert elapsed() < 2.5  # the answer alone takes 5 s or more
    assert str(raised.value) == f"GET {url} timed out: no complete answer within the timeout of 0.5 seconds"


@pytest.mark.parametrize("pat", [PAT + "\n", PAT + "\r", f" {PAT}\r\n", "ghp_with\ninner-break"])
def test_a_token_with_blanks_or_line_breaks_is_masked_in_every_form(hosts, monkeypatch, pat):
    # requests refuses such a header value and quotes it with repr in its error.
    monkeypatch.setenv("GITHUB_PAT", pat)
    with pytest.raises(requests.exceptions.InvalidHeader) as raised:
        model_smith.load_mobile_template(".")
    message = str(raised.value)
    assert "***" in message
    for form in (pat, pat.strip(), repr(pat)[1:-1], repr(pat.strip())[1:-1]):
        assert form not in message
    assert hosts[0].requests == [] and hosts[1].requests == []


def test_broken_configuration_ends_the_fetch(hosts, monkeypatch):
    def broken():
        raise ValueError("orvanta.yaml: the top level must be a mapping of keys")

    monkeypatch.setattr(model_gate, "load_orvanta_config", broken)
    with pytest.raises(ValueError, match="top level"):
        model_smith.load_mobile_template(".")
    assert hosts[0].requests == []


def test_validate_mobile_template_alone():
    model_smith.validate_mobile_template("# Orvanta AI Code Generation Template (v2)\nmore")
    with pytest.raises(RuntimeError, match="code fences"):
        model_smith.validate_mobile_template("# Orvanta AI Code Generation Template\n```")
