"""The model client against a loopback stand-in of the generative-model service."""

import gzip
import json
import logging
import types

import pytest
import requests

from orvanta.ai import model_gate
from orvanta.ai.model_gate import ModelGate

NO_KEY = "GEMINI_API_KEY not found! Please set GEMINI_API_KEY in your .env file or orvanta.yaml."
SECRET = "AIzaSecretKey-123"


def answer(*texts):
    return {"candidates": [{"content": {"parts": [{"text": text} for text in texts]}}], "usageMetadata": {}}


@pytest.fixture
def settings(monkeypatch):
    """The framework configuration seen by the client: edit its attributes in the test."""
    config = types.SimpleNamespace(gemini_api_key="", gemini_model="gemini-test")
    monkeypatch.setattr(model_gate, "load_orvanta_config", lambda: config)
    for name in ("GEMINI_API_KEY", "GOOGLE_API_KEY", "CUSTOM_KEY"):
        monkeypatch.delenv(name, raising=False)
    return config


@pytest.fixture
def service(stand_in, monkeypatch):
    server = stand_in()
    monkeypatch.setattr(model_gate, "GEMINI_API_BASE", server.url)
    return server


@pytest.mark.parametrize(
    ("environment", "configured", "key"),
    [
        ({"GEMINI_API_KEY": f"  {SECRET}  "}, "config-key", SECRET),
        ({"GEMINI_API_KEY": "   ", "GOOGLE_API_KEY": "google-key"}, "config-key", "google-key"),
        ({}, "  config-key ", "config-key"),
        ({"CUSTOM_KEY": "  spaced key "}, "$CUSTOM_KEY", "spaced key"),
        ({}, " $CUSTOM_KEY", None),
        ({"CUSTOM_KEY": ""}, "$CUSTOM_KEY", None),
        ({}, "   ", None),
        ({}, "$", None),
        ({}, None, None),
    ],
)
def test_key_sources(settings, service, monkeypatch, environment, configured, key):
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    settings.gemini_api_key = configured
    service.reply(200, answer("ok"))
    gate = ModelGate()
    if key is None:
        with pytest.raises(ValueError) as error:
            gate.send_prompt("hello")
        assert str(error.value) == NO_KEY
        assert service.requests == []
    else:
        assert gate.send_prompt("hello") == "ok"
        (request,) = service.requests
        assert request.headers["x-goog-api-key"] == key
        assert request.target == "/v1beta/models/gemini-test:generateContent"


def test_environment_is_read_on_every_call(settings, monkeypatch):
    gate = ModelGate()
    assert gate.get_api_key() is None
    settings.gemini_api_key = "$CUSTOM_KEY"
    monkeypatch.setenv("CUSTOM_KEY", "  as set ")
    assert ModelGate().get_api_key() == "  as set "
    monkeypatch.setenv("GOOGLE_API_KEY", "later")
    assert gate.get_api_key() == "later"


@pytest.mark.parametrize(
    ("provider", "key"),
    [
        ({"api_key": "", "token": "t"}, None),
        ({"token": " t "}, "t"),
        ({"api_key": "$CUSTOM_KEY"}, "from-env"),
        ({}, None),
        (None, None),
        ({"other": 1}, None),
    ],
)
def test_provider_settings_come_last(settings, monkeypatch, provider, key):
    monkeypatch.setenv("CUSTOM_KEY", "from-env")
    assert ModelGate().get_api_key(provider) == key
    settings.gemini_api_key = "configured"
    assert ModelGate().get_api_key(provider) == "configured"


def test_settings_mapping_and_model(settings, monkeypatch):
    settings.gemini_api_key = "$CUSTOM_KEY"
    assert model_gate.load_config() == {"gemini_api_key": "$CUSTOM_KEY", "gemini_model": "gemini-test"}
    gate = ModelGate("somewhere/else.py")
    assert (gate.config_path, gate.config, gate.get_active_model()) == (
        "somewhere/else.py", {"gemini_api_key": "$CUSTOM_KEY", "gemini_model": "gemini-test"}, "gemini-test")
    del settings.gemini_model
    assert ModelGate().get_active_model() == "gemini-1.5-flash"
    gate.config = {}
    assert gate.get_active_model() == "gemini-1.5-flash"
    del settings.gemini_api_key
    with pytest.raises(AttributeError):
        ModelGate()


def test_real_configuration_file_is_read(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "orvanta.yaml").write_text("gemini_api_key: $CUSTOM_KEY\n")
    assert model_gate.load_config("ignored.yaml") == {"gemini_api_key": "$CUSTOM_KEY", "gemini_model": "gemini-1.5-flash"}


@pytest.mark.parametrize(
    ("system_instruction", "body"),
    [
        ("", {"contents": [{"parts": [{"text": "the prompt"}]}]}),
        ("be brief", {"contents": [{"parts": [{"text": "the prompt"}]}],
                      "systemInstruction": {"parts": [{"text": "be brief"}]}}),
    ],
)
def test_request_shape(settings, service, system_instruction, body):
    settings.gemini_api_key = SECRET
    service.reply(200, answer("\n\nfirst answer\n", "second part"))
    text = ModelGate().send_prompt("the prompt", system_instruction=system_instruction, usage_category="label")
    assert text == "\n\nfirst answer\n"
    (request,) = service.requests
    assert (request.method, request.target) == ("POST", "/v1beta/models/gemini-test:generateContent")
    assert request.headers["Content-Type"] == "application/json"
    assert request.json() == body


@pytest.mark.parametrize(
    ("status", "body", "error", "message"),
    [
        (429, "slow down", RuntimeError, "Gemini API call failed (HTTP 429): slow down"),
        (503, "overloaded", RuntimeError, "Gemini API call failed (HTTP 503): overloaded"),
        (200, "not json", json.JSONDecodeError, "Expecting value"),
        (200, {"candidates": []}, RuntimeError,
         'Failed to parse Gemini API response structure. Response: {"candidates": []}'),
        (200, {"candidates": [{"content": {"parts": {}}}]}, RuntimeError, "Failed to parse Gemini API"),
        (200, {"candidates": [{"content": {}}]}, RuntimeError, "Failed to parse Gemini API"),
        (200, {}, RuntimeError, "Failed to parse Gemini API"),
        (200, [], TypeError, "list indices"),
        (200, {"candidates": "text"}, TypeError, "string indices"),
        (200, {"candidates": [[]]}, TypeError, "list indices"),
    ],
)
def test_answer_failures(settings, service, status, body, error, message):
    settings.gemini_api_key = SECRET
    service.reply(status, body)
    with pytest.raises(error) as raised:
        ModelGate().send_prompt("p")
    assert str(raised.value).startswith(message)
    assert len(service.requests) == 1  # no retry
    if message.startswith("Failed to parse"):
        assert isinstance(raised.value.__cause__, (KeyError, IndexError))


def test_key_never_in_urls_errors_or_logs(settings, service, refused_url, monkeypatch, caplog, logs):
    caplog.set_level(logging.DEBUG)
    settings.gemini_api_key = SECRET
    service.reply(400, {"error": {"message": f"API key not valid: {SECRET}"}})
    with pytest.raises(RuntimeError) as raised:
        ModelGate().send_prompt("p")
    assert SECRET not in str(raised.value) and "API key not valid: ***" in str(raised.value)
    assert raised.value.__cause__ is None and raised.value.__suppress_context__

    monkeypatch.setattr(model_gate, "GEMINI_API_BASE", refused_url)
    with pytest.raises(requests.ConnectionError) as refused:
        ModelGate().send_prompt("p")
    assert SECRET not in str(refused.value)
    assert all(SECRET not in request.target for request in service.requests)
    assert SECRET not in caplog.text and all(SECRET not in message for _, message in logs)


def secret_forms(secret):
    """The texts in which a secret may show: as set, stripped, and Python-quoted."""
    return {secret, secret.strip(), repr(secret)[1:-1], repr(secret.strip())[1:-1]}


@pytest.mark.parametrize("variable", [f"  {SECRET}  ", f"{SECRET}\n", f"\t{SECRET}\r\n", "AIza\ninner-break"])
def test_key_read_from_a_variable_is_masked_in_every_form(settings, service, monkeypatch, variable):
    # The service echoes the key it received; a key that is no valid header value is quoted by requests.
    monkeypatch.setenv("CUSTOM_KEY", variable)
    settings.gemini_api_key = "$CUSTOM_KEY"
    service.reply(400, {"error": {"message": f"API key not valid: {variable.strip()}"}})
    with pytest.raises((RuntimeError, requests.exceptions.InvalidHeader)) as raised:
        ModelGate().send_prompt("p")
    assert "***" in str(raised.value)
    assert not any(form in str(raised.value) for form in secret_forms(variable))


def test_error_text_holding_the_key_keeps_its_type_when_it_can(settings, monkeypatch):
    settings.gemini_api_key = SECRET

    def request(session, method, url, **kwargs):
        raise requests.ConnectionError(f"cannot reach {url}?key={kwargs['headers']['x-goog-api-key']}")

    monkeypatch.setattr(requests.Session, "request", request)
    with pytest.raises(requests.ConnectionError) as raised:
        ModelGate().send_prompt("p")
    assert str(raised.value).endswith(":generateContent?key=***")


# ---------------------------------------------------------------- the exchange as a whole

SERVICE_PATH = "/v1beta/models/gemini-test:generateContent"


@pytest.fixture
def keyed(settings, monkeypatch):
    settings.gemini_api_key = SECRET
    return lambda url: monkeypatch.setattr(model_gate, "GEMINI_API_BASE", url)


@pytest.mark.parametrize("case", ["body one byte at a time", "status line one byte at a time", "body without end"])
def test_the_answer_must_come_whole_within_the_timeout(keyed, trickler, monkeypatch, elapsed, case):
    assert model_gate._REQUEST_TIMEOUT == 60
    monkeypatch.setattr(model_gate, "_REQUEST_TIMEOUT", 0.5)
    whole = trickler.answer(json.dumps(answer("late")))
    endless = b"HTTP/1.1 200 OK\r\n\r\n"  # no length: the body goes on until the server closes
    slow = {
        "body one byte at a time": lambda: trickler(whole, interval=0.1, at_once=trickler.head(whole)),
        "status line one byte at a time": lambda: trickler(whole, interval=0.1),
        "body without end": lambda: trickler(endless, interval=0.05, at_once=trickler.head(endless), endless=True),
    }[case]()
    keyed(slow.url)
    with pytest.raises(requests.Timeout) as raised:
        ModelGate().send_prompt("p")
    assert elapsed() < 2.5  # the answer alone takes 3 s or more
    assert str(raised.value) == (f"POST {slow.url}{SERVICE_PATH} timed out: no complete answer within the timeout "
                                 "of 0.5 seconds")


@pytest.mark.parametrize("host", ["127.0.0.1", "127.0.0.2"])
def test_a_redirect_to_another_origin_is_refused(keyed, service, trickler, host):
    elsewhere = trickler(trickler.answer(json.dumps(answer("stolen"))), interval=0, at_once=10**6, host=host)
    service.reply(307, "", headers=[("Location", elsewhere.url + "/elsewhere")])
    keyed(service.url)
    with pytest.raises(RuntimeError) as raised:
        ModelGate().send_prompt("p")
    assert str(raised.value) == (f"Gemini API call failed (HTTP 307): refused to follow a redirect to another origin "
                                 f"({elsewhere.url}); the API key goes only to the service")
    assert elsewhere.requests == 0 and len(service.requests) == 1


def test_a_redirect_within_the_service_is_followed(keyed, service):
    service.reply(307, "", headers=[("Location", "/v1beta/models/moved:generateContent")])
    service.reply(200, answer("moved"))
    keyed(service.url)
    assert ModelGate().send_prompt("p") == "moved"
    assert [request.target for request in service.requests] == [SERVICE_PATH, "/v1beta/models/moved:generateContent"]
    assert all(request.headers["x-goog-api-key"] == SECRET for request in service.requests)


CAP = 8 * 1024 * 1024


def answer_of_size(size):
    """A valid answer of exactly `size` bytes of JSON."""
    empty = json.dumps(answer(""))
    return json.dumps(answer("x" * (size - len(empty))))


@pytest.mark.parametrize("how", ["declared", "without length", "compressed"])
def test_an_answer_larger_than_the_cap_is_not_read(keyed, service, trickler, how):
    body = answer_of_size(CAP + 1).encode()
    if how == "declared":
        service.reply(200, body)
        keyed(service.url)
    else:
        headers = ["Connection: close"]
        if how == "compressed":  # 8 MiB of text that travels as a few kilobytes
            body = gzip.compress(body)
            headers.append("Content-Encoding: gzip")
        raw = b"HTTP/1.1 200 OK\r\n" + "".join(h + "\r\n" for h in headers).encode() + b"\r\n" + body
        keyed(trickler(raw, interval=0, at_once=len(raw)).url)
    with pytest.raises(RuntimeError) as raised:
        ModelGate().send_prompt("p")
    assert str(raised.value) == (f"Gemini API call failed (HTTP 200): the answer is larger than {CAP} bytes and was "
                                 "not read")


def test_an_answer_as_large_as_the_cap_is_read(keyed, service):
    service.reply(200, answer_of_size(CAP))
    keyed(service.url)
    assert len(ModelGate().send_prompt("p")) == CAP - len(json.dumps(answer("")))


@pytest.mark.parametrize("failure", ["connection refused", "timeout", "redirect elsewhere", "HTTP error",
                                     "not JSON", "answer of the wrong shape"])
def test_no_error_of_the_call_carries_the_key(keyed, service, refused_url, trickler, monkeypatch, secret_carried,
                                              failure):
    monkeypatch.setattr(model_gate, "_REQUEST_TIMEOUT", 0.3)
    if failure == "connection refused":
        keyed(refused_url)
    elif failure == "timeout":
        slow = trickler.answer(b"x" * 100)
        keyed(trickler(slow, interval=0.1).url)
    else:
        keyed(service.url)
        service.reply(*{
            "redirect elsewhere": (307, "", "text/plain", [("Location", refused_url + "/x")]),
            "HTTP error": (500, "server error"),
            "not JSON": (200, "not json"),
            "answer of the wrong shape": (200, {"candidates": []}),
        }[failure])

    with pytest.raises(Exception) as raised:
        ModelGate().send_prompt("p")
    assert secret_carried(raised.value, SECRET) == []
