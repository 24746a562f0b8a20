import dataclasses
import json
import ssl
import sys

import pytest
import requests

from orvanta.errors import RestCallerError
from orvanta.rest_caller import ApiResponse, RestCaller

SECRET = "s3cr3t-token-value"


def status(code, body=b"", headers=()):
    return lambda seen: (code, list(headers), body)


def redirect(code, location):
    return lambda seen: (code, [("Location", location)], b"")


# ---------------------------------------------------------------- construction and URLs


@pytest.mark.parametrize(
    "base_url, message",
    [
        ("", "base_url must not be empty"),
        ("  \t", "base_url must not be empty"),
        ("example.com/api", "base_url must include scheme and host, e.g. http://localhost:8000"),
        ("localhost:8000", "base_url must include scheme and host, e.g. http://localhost:8000"),
        ("http:///path", "base_url must include scheme and host, e.g. http://localhost:8000"),
    ],
)
def test_constructor_refuses_base_urls_without_host(base_url, message):
    with pytest.raises(ValueError) as caught:
        RestCaller(base_url)
    assert str(caught.value) == message


def test_constructor_fields():
    given = {"X-Api": "1"}
    caller = RestCaller("http://h:1/api///", default_headers=given, timeout=5)
    given["X-Later"] = "2"

    assert caller.base_url == "http://h:1/api"
    assert caller.default_headers == {"X-Api": "1"} and caller.default_headers is not given
    assert caller.timeout == 5 and type(caller.timeout) is int
    assert RestCaller("ftp://h").default_headers == {} and RestCaller("ftp://h").timeout == 30.0


@pytest.mark.parametrize(
    "path, params, url",
    [
        ("users", None, "http://h/api/users"),
        ("/users", {}, "http://h/api/users"),
        ("", None, "http://h/api/"),
        ("https://other.test/x?y=1", {"z": 2}, "https://other.test/x?y=1&z=2"),
        ("HTTPS://other.test/x", None, "http://h/api/HTTPS://other.test/x"),
        ("/t", {"tag": ["a", "b"], "page": 2, "active": True}, "http://h/api/t?tag=a&tag=b&page=2&active=true"),
        ("/t", {"gone": None}, "http://h/api/t"),
        ("/t", {"l": [None, False, 1.5]}, "http://h/api/t?l=None&l=false&l=1.5"),
        ("/search?x=1", {"y": 2}, "http://h/api/search?x=1&y=2"),
        ("/p#top", {"a": 1}, "http://h/api/p?a=1#top"),
        ("/q?q=a%20b&a=%7E&flag", {"n": 1}, "http://h/api/q?q=a+b&a=~&flag=&n=1"),
        ("/t", {"v": "a b&c", 7: "x"}, "http://h/api/t?v=a+b%26c&7=x"),
        ("/t", {"s": "abc", "f": frozenset([1]), "m": {"k": 1}}, "http://h/api/t?s=abc&f=frozenset%28%7B1%7D%29&m=%7B%27k%27%3A+1%7D"),
        ("/t", {"big": 1e16, "small": 0.0001, "tiny": 1e-5}, "http://h/api/t?big=1e%2B16&small=0.0001&tiny=1e-05"),
        ("/t", {"u": "ü/é"}, "http://h/api/t?u=%C3%BC%2F%C3%A9"),
    ],
)
def test_build_url(path, params, url):
    assert RestCaller("http://h/api/")._build_url(path, params) == url


def test_params_that_are_not_a_mapping_fail_before_sending(server):
    with pytest.raises(AttributeError):
        RestCaller(server.url).get("/x", params=[("a", 1)])
    assert server.seen == []


@pytest.mark.parametrize(
    "expected, result",
    [(None, None), (200, {200}), (True, {True}), ([204, 200, 200], {200, 204}), ((), set()), (["201"], {201})],
)
def test_normalize_expected_status(expected, result):
    assert RestCaller._normalize_expected_status(expected) == result


def test_normalize_expected_status_conversion_errors():
    with pytest.raises(ValueError):
        RestCaller._normalize_expected_status(["x"])
    with pytest.raises(TypeError):
        RestCaller._normalize_expected_status(2.5)


# ---------------------------------------------------------------- requests and responses


@pytest.mark.parametrize(
    "call, method, body",
    [
        (lambda c: c.get("/e"), "GET", ""),
        (lambda c: c.delete("/e"), "DELETE", ""),
        (lambda c: c.post("/e", json={"a": [1, "é"]}), "POST", '{"a": [1, "\\u00e9"]}'),
        (lambda c: c.put("/e", data="plain ü"), "PUT", "plain ü".encode().decode("latin-1")),
        (lambda c: c.patch("/e", data=b"\x00\xff"), "PATCH", "\x00\xff"),
        (lambda c: c.post("/e", json=[]), "POST", "[]"),
        (lambda c: c.post("/e", json=0), "POST", "0"),
        (lambda c: c.request(" delete\t", "/e"), "DELETE", ""),
    ],
)
def test_every_method_sends_its_body(server, call, method, body):
    seen = call(RestCaller(server.url)).json()
    assert (seen["method"], seen["path"], seen["body"]) == (method, "/e", body)


def test_response_record(server):
    server.routes["/r"] = status(201, b'{"ok": true}', [("X-Dup", "first"), ("X-Dup", "second")])
    caller = RestCaller(server.url + "/")

    response = caller.post("r", params={"q": "1 2"}, expected_status=201)

    assert isinstance(response, ApiResponse)
    assert response.status_code == 201 and response.body == b'{"ok": true}'
    assert response.url == server.url + "/r?q=1+2"
    assert response.headers["X-Dup"] == "second" and response.headers["Content-Length"] == "12"
    assert response.json() == {"ok": True} and response.text == '{"ok": true}'
    assert server.seen[0].path == "/r?q=1+2"


def test_content_type_for_json_bodies(server):
    caller = RestCaller(server.url, default_headers={"Content-Type": "application/vnd.test+json"})
    assert caller.post("/e", json={}).json()["headers"]["Content-Type"] == "application/vnd.test+json"
    plain = RestCaller(server.url)
    assert plain.post("/e", json={}).json()["headers"]["Content-Type"] == "application/json"
    # the client's own test is case-sensitive, so the lower-case entry is joined by its own
    assert plain.post("/e", json={}, headers={"content-type": "text/x"}).json()["headers"]["Content-Type"] == (
        "application/json"
    )
    assert "Content-Type" not in plain.post("/e", data="x").json()["headers"]
    assert "Content-Length" not in plain.get("/e").json()["headers"]


def test_per_call_headers_replace_defaults(server):
    caller = RestCaller(server.url, default_headers={"X-A": "default", "X-B": "kept"})
    headers = caller.get("/e", headers={"X-A": "call"}).json()["headers"]
    assert headers["X-A"] == "call" and headers["X-B"] == "kept"
    assert caller.default_headers == {"X-A": "default", "X-B": "kept"}


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        ({"json": {}, "data": "x"}, ValueError, "pass either json_body or data, not both"),
        ({"data": 5}, TypeError, "data must be bytes, str or None"),
        ({"data": bytearray(b"x")}, TypeError, "data must be bytes, str or None"),
        ({"json": {1j}}, TypeError, None),
    ],
)
def test_argument_errors_send_nothing(server, kwargs, error, message):
    with pytest.raises(error) as caught:
        RestCaller(server.url).post("/e", **kwargs)
    if message:
        assert str(caught.value) == message
    assert server.seen == []


class RecordingSession(requests.Session):
    """A session that answers every request itself and remembers what it was asked."""

    calls = []
    status_code = 200

    def request(self, method, url, **kwargs):
        RecordingSession.calls.append((method, url, kwargs))
        response = requests.Response()
        response.status_code = RecordingSession.status_code
        response.url = url
        response._content = b"{}"
        response.close = lambda: RecordingSession.calls.append("closed")
        return response


@pytest.fixture
def recording(monkeypatch):
    RecordingSession.calls = []
    RecordingSession.status_code = 200
    monkeypatch.setattr(requests, "Session", RecordingSession)
    return RecordingSession


def test_timeouts_are_passed_on_unchanged(recording):
    caller = RestCaller("http://h", timeout=7)
    caller.get("/a")
    caller.get("/a", timeout=0)
    caller.get("/a", timeout=1.5)
    timeouts = [call[2]["timeout"] for call in recording.calls if call != "closed"]
    assert timeouts == [7, 0, 1.5]
    assert all(call[2]["verify"] is True for call in recording.calls if call != "closed")


def test_response_without_status_code(recording):
    recording.status_code = None
    with pytest.raises(RestCallerError) as caught:
        RestCaller("http://h").get("/a")
    assert str(caught.value) == "response did not expose an HTTP status code for GET http://h/a"
    assert caught.value.__cause__ is None
    assert recording.calls[-1] == "closed"


def test_requests_is_looked_up_when_a_call_is_made(monkeypatch):
    caller = RestCaller("http://h")
    monkeypatch.setitem(sys.modules, "requests", None)
    with pytest.raises(ImportError):
        caller.get("/a")


# ---------------------------------------------------------------- statuses


def test_http_error_status_with_body_snippet(server):
    server.routes["/big"] = status(404, b"  " + "é".encode() * 149 + b"tail" * 200)
    server.routes["/blank"] = status(500, b" \n\t ")
    caller = RestCaller(server.url)

    with pytest.raises(RestCallerError) as caught:
        caller.get("/big")
    assert str(caught.value) == "HTTP 404 returned by endpoint: " + "é" * 149  # 2 blanks + 298 bytes
    assert isinstance(caught.value.__cause__, requests.HTTPError)

    server.routes["/cut"] = status(404, b"x" * 299 + "é".encode())
    with pytest.raises(RestCallerError) as caught:
        caller.get("/cut")
    assert str(caught.value) == "HTTP 404 returned by endpoint: " + "x" * 299 + "\ufffd"

    with pytest.raises(RestCallerError) as caught:
        caller.get("/blank")
    assert str(caught.value) == "HTTP 500 returned by endpoint"


def test_an_expected_error_status_is_a_result(server):
    server.routes["/missing"] = status(404, b"no such thing")
    caller = RestCaller(server.url)

    response = caller.get("/missing", expected_status=[200, 404])
    assert response.status_code == 404 and response.text == "no such thing"

    with pytest.raises(RestCallerError) as caught:
        caller.get("/missing", expected_status=200)
    assert str(caught.value) == "HTTP 404 returned by endpoint: no such thing"


@pytest.mark.parametrize(
    "expected, message",
    [
        (201, "unexpected status code; expected one of: 201"),
        ([204, 202, 204], "unexpected status code; expected one of: 202, 204"),
        ([], "unexpected status code; expected one of: "),
    ],
)
def test_unexpected_success_status(server, expected, message):
    with pytest.raises(RestCallerError) as caught:
        RestCaller(server.url).get("/e", expected_status=expected)
    assert str(caught.value) == message and caught.value.__cause__ is None


def test_expected_status_of_unusable_form_fails_after_the_answer(server):
    with pytest.raises(ValueError):
        RestCaller(server.url).get("/e", expected_status=["ok"])
    assert len(server.seen) == 1


# ---------------------------------------------------------------- transport failures


def test_refused_connection(refused_url):
    with pytest.raises(RestCallerError) as caught:
        RestCaller(refused_url).get("/x")
    assert "Connection refused" in str(caught.value)
    assert isinstance(caught.value.__cause__, requests.ConnectionError)


def test_time_out_while_waiting_for_the_answer(server):
    server.routes["/slow"] = "hang"
    with pytest.raises(RestCallerError) as caught:
        RestCaller(server.url, timeout=0.2).get("/slow")
    assert "timed out" in str(caught.value)
    assert isinstance(caught.value.__cause__, requests.Timeout)


def trickled(trickler, case):
    """A server whose every byte comes well within one read's timeout of 0.5 s, but whose answer takes many
    times 0.5 s in all (or never ends)."""
    answer = trickler.answer(b"x" * 30)
    if case == "body one byte at a time":
        return trickler(answer, interval=0.1, at_once=trickler.head(answer))
    if case == "status line one byte at a time":
        return trickler(answer, interval=0.1)
    if case == "body without end":
        endless = b"HTTP/1.1 200 OK\r\n\r\n"  # no length: the body goes on until the server closes
        return trickler(endless, interval=0.05, at_once=len(endless), endless=True)
    # each hop answers in 0.2 s, the chain of 30 takes 6 s
    hop = trickler.answer(b"", status="302 Found", headers=["Location: /again"])
    return trickler(hop, interval=0.02, at_once=len(hop) - 10)


@pytest.mark.parametrize(
    "case", ["body one byte at a time", "status line one byte at a time", "body without end",
             "redirects one after another"])
def test_the_timeout_bounds_the_whole_exchange(trickler, elapsed, case):
    slow = trickled(trickler, case)
    with pytest.raises(RestCallerError) as caught:
        RestCaller(slow.url, timeout=0.5).get("/")
    assert elapsed() < 2.5  # the answer alone takes 3 s or more
    assert str(caught.value) == f"GET {slow.url}/ timed out: no complete answer within the timeout of 0.5 seconds"
    assert isinstance(caught.value.__cause__, requests.Timeout)


@pytest.mark.parametrize("road", ["https", "through a proxy"])
def test_the_timeout_bounds_the_whole_exchange_on_every_road(trickler, elapsed, certificate, trusted, monkeypatch,
                                                             road):
    answer = trickler.answer(b"x" * 30)
    if road == "https":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*map(str, certificate))
        url = trickler(answer, interval=0.1, at_once=trickler.head(answer), context=context).url
    else:  # the proxy answers every request itself, slowly
        monkeypatch.setenv("HTTP_PROXY", trickler(answer, interval=0.1, at_once=trickler.head(answer)).url)
        url = "http://api.example.test"
    with pytest.raises(RestCallerError) as caught:
        RestCaller(url, timeout=0.5).get("/")
    assert elapsed() < 2.5
    assert str(caught.value) == f"GET {url}/ timed out: no complete answer within the timeout of 0.5 seconds"


def test_a_timeout_given_per_call_bounds_that_call(trickler, elapsed):
    answer = trickler.answer(b"x" * 30)
    slow = trickler(answer, interval=0.1, at_once=trickler.head(answer))
    caller = RestCaller(slow.url, timeout=60)
    with pytest.raises(RestCallerError, match="within the timeout of 0.3 seconds"):
        caller.get("/", timeout=0.3)
    assert elapsed() < 2.5


def test_an_answer_inside_the_timeout_is_whole(trickler):
    answer = trickler.answer(b"0123456789")
    slow = trickler(answer, interval=0.01, at_once=trickler.head(answer))
    assert RestCaller(slow.url, timeout=5).get("/").body == b"0123456789"


def test_connection_closed_without_answer(server):
    server.routes["/drop"] = "close"
    with pytest.raises(RestCallerError) as caught:
        RestCaller(server.url).get("/drop")
    assert "without response" in str(caught.value)
    assert isinstance(caught.value.__cause__, requests.ConnectionError)


def test_scheme_the_transport_cannot_handle():
    with pytest.raises(RestCallerError) as caught:
        RestCaller("ftp://files.test").get("/x")
    assert "No connection adapters were found" in str(caught.value)
    assert isinstance(caught.value.__cause__, OSError)


# ---------------------------------------------------------------- redirects and credentials

CREDENTIALS = {"Authorization": "Bearer " + SECRET, "Cookie": "session=" + SECRET, "Proxy-Authorization": SECRET}


def test_same_origin_redirect_keeps_credentials(server):
    server.routes["/old"] = redirect(302, "/e")
    seen = RestCaller(server.url, default_headers=CREDENTIALS).get("/old").json()
    for name, value in CREDENTIALS.items():
        assert seen["headers"][name] == value


def test_redirect_to_another_origin_drops_credentials(server, other_server):
    server.routes["/away"] = redirect(307, other_server.url + "/e")
    headers = dict(CREDENTIALS, **{"X-Keep": "yes", "authorization": "lower " + SECRET})

    response = RestCaller(server.url).post("/away", headers=headers, data="payload")

    seen = response.json()
    assert response.url == server.url + "/away"
    assert (seen["method"], seen["body"], seen["headers"]["X-Keep"]) == ("POST", "payload", "yes")
    assert not {"authorization", "cookie", "proxy-authorization"} & {h.lower() for h in seen["headers"]}
    assert "authorization" in {h.lower() for h in server.seen[0].headers}


def test_cookies_set_on_the_way_stay_with_their_origin(server, other_server):
    server.routes["/login"] = lambda seen: (302, [("Set-Cookie", "sid=abc; Path=/"), ("Location", "/next")], b"")
    server.routes["/next"] = redirect(302, other_server.url + "/e")
    seen = RestCaller(server.url).get("/login").json()
    assert server.seen[1].headers["Cookie"] == "sid=abc"  # same origin: the cookie goes along
    assert "Cookie" not in seen["headers"]  # same host, other port: it does not


def test_credentials_stay_dropped_when_the_chain_comes_back(server, other_server):
    server.routes["/start"] = redirect(302, other_server.url + "/back")
    other_server.routes["/back"] = redirect(302, server.url + "/e")
    seen = RestCaller(server.url, default_headers=CREDENTIALS).get("/start").json()
    assert "Authorization" not in seen["headers"] and "Cookie" not in seen["headers"]


@pytest.mark.parametrize(
    "code, method, body",
    [(301, "GET", ""), (302, "GET", ""), (303, "GET", ""), (307, "POST", "data"), (308, "POST", "data")],
)
def test_redirect_methods(server, code, method, body):
    server.routes["/form"] = redirect(code, "/e")
    seen = RestCaller(server.url).post("/form", data="data").json()
    assert (seen["method"], seen["body"]) == (method, body)
    assert ("Content-Length" in seen["headers"]) == bool(body)


def test_endless_redirects(server):
    server.routes["/loop"] = redirect(302, "/loop")
    with pytest.raises(RestCallerError) as caught:
        RestCaller(server.url).get("/loop")
    assert str(caught.value).startswith("too many redirects (more than 30)")


def test_redirect_status_without_location_is_an_error(server):
    server.routes["/nowhere"] = status(302, b"lost")
    assert RestCaller(server.url).get("/nowhere", expected_status=302).text == "lost"
    with pytest.raises(RestCallerError, match="^HTTP 302 returned by endpoint: lost$"):
        RestCaller(server.url).get("/nowhere")


def test_https_with_a_trusted_certificate(tls_server, trusted):
    assert RestCaller(tls_server.url).get("/e").json()["method"] == "GET"


def test_certificates_are_checked(tls_server):
    with pytest.raises(RestCallerError) as caught:
        RestCaller(tls_server.url).get("/e")
    assert "CERTIFICATE_VERIFY_FAILED" in str(caught.value)
    assert isinstance(caught.value.__cause__, requests.exceptions.SSLError)
    assert tls_server.seen == []


def test_redirect_from_https_to_http_is_refused(tls_server, server, trusted):
    tls_server.routes["/down"] = redirect(302, server.url + "/e")
    with pytest.raises(RestCallerError) as caught:
        RestCaller(tls_server.url, default_headers=CREDENTIALS).get("/down")
    assert str(caught.value) == f"refused a redirect from https to http: {server.url}/e"
    assert server.seen == []


def test_redirect_from_http_to_https_drops_credentials(server, tls_server, trusted):
    server.routes["/up"] = redirect(301, tls_server.url + "/e")
    seen = RestCaller(server.url, default_headers=CREDENTIALS).get("/up").json()
    assert seen["method"] == "GET" and "Authorization" not in seen["headers"]


# ---------------------------------------------------------------- control characters and secrets


@pytest.mark.parametrize(
    "path, headers, shown",
    [
        ("/a\r\nX-Injected: 1", {}, "the URL"),
        ("/a\x00", {}, "the URL"),
        ("/e", {"X-Token": SECRET + "\r\nX-Injected: 1"}, "the value of header 'X-Token'"),
        ("/e", {"X-Token": SECRET + "\n"}, "the value of header 'X-Token'"),
        ("/e", {"X-Token": (SECRET + "\x00").encode()}, "the value of header 'X-Token'"),
        ("/e", {"X-Bad\r\nName": "v"}, "the header name 'X-Bad\\r\\nName'"),
        # HTTP sends header values as Latin-1 and names as ASCII.
        ("/e", {"X-Token": SECRET + " \u20ac"}, "the value of header 'X-Token' is not Latin-1 text"),
        ("/e", {"X-Token": SECRET + "\udc80"}, "the value of header 'X-Token' is not Latin-1 text"),
        ("/e", {"X-Gr\u00f6\u00dfe": "v"}, "the header name 'X-Gr\u00f6\u00dfe' is not ASCII text"),
    ],
)
def test_control_characters_are_refused_before_sending(server, path, headers, shown):
    with pytest.raises(RestCallerError) as caught:
        RestCaller(server.url).get(path, headers=headers)
    assert shown in str(caught.value) and SECRET not in str(caught.value)
    assert server.seen == []


def test_a_latin1_header_value_is_sent(server):
    seen = RestCaller(server.url).get("/e", headers={"X-Name": "Gr\u00f6\u00dfe"}).json()
    assert seen["headers"]["X-Name"] == "Gr\u00f6\u00dfe"


def test_params_cannot_inject_control_characters(server):
    seen = RestCaller(server.url).get("/e", params={"q": "a\r\nb"}).json()
    assert seen["path"] == "/e?q=a%0D%0Ab"


def chain_text(error):
    texts = []
    while error is not None:
        texts.append(repr(error) + str(error))
        error = error.__cause__ or error.__context__
    return "\n".join(texts)


def test_no_printable_form_shows_header_values(server, refused_url):
    caller = RestCaller(server.url, default_headers={"Authorization": "Bearer " + SECRET})
    assert SECRET not in repr(caller) and SECRET not in str(caller)

    server.routes["/fail"] = status(401, b"denied")
    failures = [
        lambda: caller.get("/fail"),
        lambda: caller.get("/e", headers={"X-Token": " " + SECRET}),  # requests refuses a leading blank
        lambda: caller.get("/e", headers={"X-Token": SECRET + "\r"}),
        lambda: RestCaller(refused_url, default_headers=caller.default_headers).get("/"),
    ]
    for failure in failures:
        with pytest.raises(RestCallerError) as caught:
            failure()
        assert SECRET not in chain_text(caught.value)


def with_user(url, password):
    return url.replace("://", f"://alice:{password}@", 1)


def password_failures(server, refused_url, trickler):
    """failure -> (base URL given to RestCaller, the call that fails)."""
    server.routes["/broken"] = status(500, b"Internal failure")
    server.routes["/loop"] = redirect(302, "/loop")
    slow = trickler(trickler.answer(b"x" * 30), interval=0.1)
    return {
        "HTTP 500": (server.url, lambda caller: caller.get("/broken")),
        "connection refused": (refused_url, lambda caller: caller.get("/x")),
        "timeout": (slow.url, lambda caller: caller.get("/x", timeout=0.3)),
        "too many redirects": (server.url, lambda caller: caller.get("/loop")),
        "control character in the path": (server.url, lambda caller: caller.get("/x\r\n")),
        "scheme without transport": ("ftp://files.test", lambda caller: caller.get("/x")),
    }


@pytest.mark.parametrize("password", ["S3cretPW", "S3cret%40PW"])  # as written, and percent-encoded
@pytest.mark.parametrize("failure", ["HTTP 500", "connection refused", "timeout", "too many redirects",
                                     "control character in the path", "scheme without transport"])
def test_a_password_in_the_url_shows_in_no_error_or_log(server, refused_url, trickler, caplog, secret_carried,
                                                        failure, password):
    caplog.set_level("DEBUG")
    base, call = password_failures(server, refused_url, trickler)[failure]
    with pytest.raises(RestCallerError) as caught:
        call(RestCaller(with_user(base, password)))
    assert "alice:***@" in str(caught.value) or "alice" not in str(caught.value)
    for form in (password, "S3cret@PW"):
        assert form not in chain_text(caught.value)
        assert secret_carried(caught.value, form) == []
        assert form not in caplog.text
    assert type(caught.value.__cause__) is {
        "HTTP 500": requests.HTTPError, "connection refused": requests.ConnectionError, "timeout": requests.Timeout,
        "scheme without transport": requests.exceptions.InvalidSchema}.get(failure, type(None))


def test_the_http_error_names_the_url_without_its_password(server):
    server.routes["/broken"] = status(500, b"Internal failure")
    with pytest.raises(RestCallerError) as caught:
        RestCaller(with_user(server.url, "S3cretPW")).get("/broken")
    assert str(caught.value) == "HTTP 500 returned by endpoint: Internal failure"
    assert str(caught.value.__cause__) == f"500 Internal Server Error for url: {with_user(server.url, '***')}/broken"


def test_the_response_without_status_names_the_url_without_its_password(recording):
    recording.status_code = None
    with pytest.raises(RestCallerError) as caught:
        RestCaller("http://alice:S3cretPW@h").get("/a")
    assert str(caught.value) == "response did not expose an HTTP status code for GET http://alice:***@h/a"


# ---------------------------------------------------------------- records and subclasses


def test_api_response_is_an_immutable_value():
    response = ApiResponse(200, {"A": "1"}, b"\xffok", "http://h/x")
    assert response.text == "\ufffdok"
    assert response == ApiResponse(200, {"A": "1"}, b"\xffok", "http://h/x")
    assert repr(response) == "ApiResponse(status_code=200, headers={'A': '1'}, body=b'\\xffok', url='http://h/x')"
    with pytest.raises(dataclasses.FrozenInstanceError):
        response.status_code = 500
    with pytest.raises(AttributeError):
        response.extra = 1
    with pytest.raises(TypeError):
        hash(response)  # holds a dict
    with pytest.raises(json.JSONDecodeError):
        ApiResponse(204, {}, b"", "u").json()
    assert dataclasses.replace(response, status_code=201).status_code == 201


def test_shortcuts_and_helpers_go_through_the_object(recording):
    class Custom(RestCaller):
        @staticmethod
        def _stringify_param(value):
            return f"<{value}>"

        def request(self, method, path, **kwargs):
            self.last = (method, path, kwargs)
            return super().request(method, path, **kwargs)

    caller = Custom("http://h")
    caller.patch("/p", json=[1], params={"a": 1}, expected_status=200)

    assert caller.last == (
        "PATCH",
        "/p",
        {"params": {"a": 1}, "headers": None, "json_body": [1], "data": None, "timeout": None,
         "expected_status": 200},
    )
    assert recording.calls[0][1] == "http://h/p?a=%3C1%3E"
