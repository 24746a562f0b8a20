// orvanta.rest_caller: RestCaller, bound to one base URL with default headers and a time-out, sends one
// request per call and returns the whole response as an ApiResponse. Statuses outside 200-299 raise
// RestCallerError unless the call names them in expected_status; so do transport failures.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "common/http_exchange.hpp"
#include "common/pytext.hpp"
#include "rest_caller.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;
using namespace orvanta::rest_caller;

namespace orvanta::rest_caller {


// Builds a RestCallerError from the message and raises it; a None cause raises it with no chained
// cause, any other cause is chained to it with raise-from.
void raise_rest_error(nb::handle message, nb::handle cause) {
    nb::object error = this_module.attr("RestCallerError")(message);
    if (cause.is_none()) py::raise(error);
    py::raise_from(error, cause);
}

}  // namespace orvanta::rest_caller

namespace {

// Holds no C++ state: each instance keeps base_url, default_headers and timeout as Python
// attributes, which nb::dynamic_attr allows.
struct RestCaller {};

void construct(nb::pointer_and_handle<RestCaller> self, nb::handle base_url, nb::handle default_headers,
               nb::handle timeout) {
    // The instance is constructed and marked ready before any check, so set_field can store
    // attributes on it and a ValueError below leaves an initialised object behind.
    new (self.p) RestCaller();
    nb::inst_mark_ready(self.h);
    // A blank or all-space base_url such as "   " is refused here, before it is parsed.
    if (!truthy(base_url.attr("strip")())) py::raise(PyExc_ValueError, "base_url must not be empty");
    nb::object parts = py::import("urllib.parse").attr("urlsplit")(base_url);
    // Both a scheme and a host are required: "example.com/api" splits with an empty scheme and is
    // refused.
    if (!truthy(parts.attr("scheme")) || !truthy(parts.attr("netloc")))
        py::raise(PyExc_ValueError, "base_url must include scheme and host, e.g. http://localhost:8000");
    set_field(self.h, "base_url", base_url.attr("rstrip")("/"));
    nb::dict headers;
    // default_headers are copied into a new dict, so changing the caller's mapping later does not
    // change this instance; None or an empty mapping gives {}.
    if (truthy(default_headers)) headers.update(default_headers);
    set_field(self.h, "default_headers", headers);
    // The timeout is stored as given, with no check.
    set_field(self.h, "timeout", timeout);
}

// Encodes the body and may add a Content-Type to the headers dict it is given, which request then
// sends.
nb::object encoded_body(nb::dict headers, nb::handle json_body, nb::handle data) {
    // json_body takes precedence; a None json_body means no JSON, so a JSON null cannot be sent
    // this way.
    if (!json_body.is_none()) {
        nb::object text = py::import("json").attr("dumps")(json_body);
        // The check matches the key "Content-Type" exactly; a Content-Type the caller gave under
        // that name is kept.
        if (!headers.contains("Content-Type")) headers["Content-Type"] = "application/json";
        return text.attr("encode")("utf-8");
    }
    // A str is sent as UTF-8 bytes, and no Content-Type is added for it.
    if (PyUnicode_Check(data.ptr())) return data.attr("encode")("utf-8");
    if (PyBytes_Check(data.ptr()) || data.is_none()) return nb::borrow(data);
    // Any other type, bytearray included, is refused.
    py::raise(PyExc_TypeError, "data must be bytes, str or None");
}

// The HTTP error of a status outside 200-299: the transport's error as cause, the first 300 bytes of the
// body, stripped, in the message. The URL shows without its password.
[[noreturn]] void raise_status_error(nb::handle code, nb::handle reason, nb::handle body, nb::handle url) {
    nb::object shown = http::shown_url(url);
    // With a reason this reads "404 Not Found for url: …"; an empty or None reason gives "404 for
    // url: …".
    nb::object cause_text = truthy(reason) ? py::pyformat("{} {} for url: {}", code, reason, shown)
                                           : py::pyformat("{} for url: {}", code, shown);
    // The HTTPError is built only to serve as the chained cause; it is never raised on its own.
    nb::object cause = py::import("requests").attr("HTTPError")(cause_text);
    // The cut is made in bytes, so a UTF-8 character split at byte 300 becomes U+FFFD instead of
    // failing to decode.
    nb::object snippet = body[nb::slice(0, 300)].attr("decode")("utf-8", "replace").attr("strip")();
    nb::object message = py::pyformat("HTTP {} returned by endpoint", code);
    // An empty or all-blank body leaves the message as just "HTTP 404 returned by endpoint".
    if (truthy(snippet)) message = py::pyformat("{}: {}", message, snippet);
    raise_rest_error(message, cause);
}

nb::object request(nb::handle self, nb::handle method, nb::handle path, nb::handle params, nb::handle headers,
                   nb::handle json_body, nb::handle data, nb::handle timeout, nb::handle expected_status) {
    // This is checked before any header or URL work, so nothing has been built when the ValueError
    // is raised.
    if (!json_body.is_none() && !data.is_none())
        py::raise(PyExc_ValueError, "pass either json_body or data, not both");
    // " get " becomes "GET"; the method is not otherwise checked here.
    nb::object verb = method.attr("upper")().attr("strip")();
    nb::dict merged;
    merged.update(self.attr("default_headers"));
    // Per-call headers replace defaults that share the same key; keys that differ only in case are
    // both kept.
    if (truthy(headers)) merged.update(headers);
    nb::object body = encoded_body(merged, json_body, data);
    nb::object url = self.attr("_build_url")(path, params);
    // Only None falls back to the instance timeout; 0 or any other value is passed on as it is.
    nb::object wait = timeout.is_none() ? self.attr("timeout") : nb::borrow(timeout);

    // Runs before any network activity, so a CR, LF or NUL in the URL or a header raises before a
    // connection is opened.
    refuse_unsendable(url, merged);
    // The reply is (status, headers, body bytes, reason), read from the final response after any
    // redirects.
    nb::tuple reply = exchange(verb, url, merged, body, wait);
    if (nb::object(reply[0]).is_none())
        raise_rest_error(py::pyformat("response did not expose an HTTP status code for {} {}", verb,
                                      http::shown_url(url)),
                         nb::none());
    nb::object code = py::import("builtins").attr("int")(reply[0]);
    // The response records the URL that was built, not the target of a redirect, and is created
    // before the status is judged.
    nb::object response = this_module.attr("ApiResponse")(code, reply[1], reply[2], url);

    // Called through self, so a subclass that overrides _normalize_expected_status changes what
    // counts as expected.
    nb::object expected = self.attr("_normalize_expected_status")(expected_status);
    bool named = !expected.is_none() && py::contains(expected, code);
    bool success = code >= nb::int_(200) && code < nb::int_(300);
    // For example, 404 with no expected_status raises here, while 404 with expected_status=404 is
    // returned.
    if (!success && !named) raise_status_error(code, reply[3], reply[2], url);
    // Naming statuses makes them the only ones accepted: with expected {201}, a 200 passes the
    // line above but raises here.
    if (!expected.is_none() && !named) {
        nb::list codes;
        // The codes are sorted before joining, so {204, 201} reads "201, 204".
        for (nb::handle item : py::import("builtins").attr("sorted")(expected)) codes.append(nb::str(item));
        raise_rest_error(nb::str("unexpected status code; expected one of: ") + nb::str(", ").attr("join")(codes),
                         nb::none());
    }
    return response;
}

// Dispatches through self.request, so a subclass override of request also serves get and delete.
nb::object without_body(nb::handle self, const char* method, nb::handle path, nb::handle params,
                        nb::handle headers, nb::handle timeout, nb::handle expected_status) {
    return self.attr("request")(method, path, "params"_a = params, "headers"_a = headers, "timeout"_a = timeout,
                                "expected_status"_a = expected_status);
}

// Maps the public `json` keyword onto request's json_body.
nb::object with_body(nb::handle self, const char* method, nb::handle path, nb::handle params, nb::handle headers,
                     nb::handle json, nb::handle data, nb::handle timeout, nb::handle expected_status) {
    return self.attr("request")(method, path, "params"_a = params, "headers"_a = headers, "json_body"_a = json,
                                "data"_a = data, "timeout"_a = timeout, "expected_status"_a = expected_status);
}

// Registers a method whose HTTP verb is fixed by a string literal captured in the lambda; every
// argument after path is keyword-only.
template <typename Class>
void def_without_body(Class& cls, const char* name, const char* method, const char* signature) {
    cls.def(name, [method](nb::handle self, nb::handle path, nb::handle params, nb::handle headers,
                           nb::handle timeout, nb::handle expected_status) {
        return without_body(self, method, path, params, headers, timeout, expected_status);
    }, "path"_p, nb::kw_only(), "params"_p = nb::none(), "headers"_p = nb::none(), "timeout"_p = nb::none(),
       "expected_status"_p = nb::none(), nb::sig(signature));
}

// Works like def_without_body but also accepts json and data.
template <typename Class>
void def_with_body(Class& cls, const char* name, const char* method, const char* signature) {
    cls.def(name, [method](nb::handle self, nb::handle path, nb::handle params, nb::handle headers,
                           nb::handle json, nb::handle data, nb::handle timeout, nb::handle expected_status) {
        return with_body(self, method, path, params, headers, json, data, timeout, expected_status);
    }, "path"_p, nb::kw_only(), "params"_p = nb::none(), "headers"_p = nb::none(), "json"_p = nb::none(),
       "data"_p = nb::none(), "timeout"_p = nb::none(), "expected_status"_p = nb::none(), nb::sig(signature));
}

}  // namespace

NB_MODULE(rest_caller, m) {
    m.doc() = "Simple HTTP API helpers for endpoint testing from pytest suites.";
    // Re-exports the class from orvanta.errors, so callers can catch the same RestCallerError that
    // raise_rest_error looks up on this module.
    m.attr("RestCallerError") = nb::object(py::import("orvanta.errors").attr("RestCallerError"));
    // Serves only as the name _JsonValue that the signature strings below refer to.
    m.attr("_JsonValue") = nb::object(py::import("typing").attr("Any"));
    add_response(m);

    // dynamic_attr gives each instance a __dict__, which is where construct stores base_url,
    // default_headers and timeout.
    auto cls = nb::class_<RestCaller>(m, "RestCaller", nb::dynamic_attr(),
                                      "Small synchronous API client for endpoint checks.");
    // nb::sig sets the signature Python shows for this method; it does not change how arguments
    // are parsed.
    cls.def("__init__", &construct, "base_url"_p, nb::kw_only(), "default_headers"_p = nb::none(),
            "timeout"_p = 30.0,
            nb::sig("def __init__(self, base_url: str, *, default_headers: dict[str, str] | None = None, "
                    "timeout: float = 30.0) -> None"));
    cls.def("request", [](nb::handle self, nb::handle method, nb::handle path, nb::handle params,
                          nb::handle headers, nb::handle json_body, nb::handle data, nb::handle timeout,
                          nb::handle expected_status) {
        return request(self, method, path, params, headers, json_body, data, timeout, expected_status);
    }, "method"_p, "path"_p, nb::kw_only(), "params"_p = nb::none(), "headers"_p = nb::none(),
       "json_body"_p = nb::none(), "data"_p = nb::none(), "timeout"_p = nb::none(), "expected_status"_p = nb::none(),
       nb::sig("def request(self, method: str, path: str, *, "
               "params: collections.abc.Mapping[str, typing.Any] | None = None, "
               "headers: collections.abc.Mapping[str, str] | None = None, json_body: _JsonValue = None, "
               "data: bytes | str | None = None, timeout: float | None = None, "
               "expected_status: int | collections.abc.Iterable[int] | None = None) -> ApiResponse"),
       "Send one request and return the whole response.");
    def_without_body(cls, "get", "GET",
                     "def get(self, path: str, *, params: collections.abc.Mapping[str, typing.Any] | None = None, "
                     "headers: collections.abc.Mapping[str, str] | None = None, timeout: float | None = None, "
                     "expected_status: int | collections.abc.Iterable[int] | None = None) -> ApiResponse");
    def_without_body(cls, "delete", "DELETE",
                     "def delete(self, path: str, *, params: collections.abc.Mapping[str, typing.Any] | None = None, "
                     "headers: collections.abc.Mapping[str, str] | None = None, timeout: float | None = None, "
                     "expected_status: int | collections.abc.Iterable[int] | None = None) -> ApiResponse");
    def_with_body(cls, "post", "POST",
                  "def post(self, path: str, *, params: collections.abc.Mapping[str, typing.Any] | None = None, "
                  "headers: collections.abc.Mapping[str, str] | None = None, json: _JsonValue = None, "
                  "data: bytes | str | None = None, timeout: float | None = None, "
                  "expected_status: int | collections.abc.Iterable[int] | None = None) -> ApiResponse");
    def_with_body(cls, "put", "PUT",
                  "def put(self, path: str, *, params: collections.abc.Mapping[str, typing.Any] | None = None, "
                  "headers: collections.abc.Mapping[str, str] | None = None, json: _JsonValue = None, "
                  "data: bytes | str | None = None, timeout: float | None = None, "
                  "expected_status: int | collections.abc.Iterable[int] | None = None) -> ApiResponse");
    def_with_body(cls, "patch", "PATCH",
                  "def patch(self, path: str, *, params: collections.abc.Mapping[str, typing.Any] | None = None, "
                  "headers: collections.abc.Mapping[str, str] | None = None, json: _JsonValue = None, "
                  "data: bytes | str | None = None, timeout: float | None = None, "
                  "expected_status: int | collections.abc.Iterable[int] | None = None) -> ApiResponse");
    // Exposed as a method so that request reaches it through self.
    cls.def("_build_url", [](nb::handle self, nb::handle path, nb::handle params) {
        return build_url(self, path, params);
    }, "path"_p, "params"_p = nb::none(),
       nb::sig("def _build_url(self, path: str, params: collections.abc.Mapping[str, typing.Any] | None = None) "
               "-> str"));
    cls.def_static("_stringify_param", &stringify_param, "value"_p,
                   nb::sig("def _stringify_param(value: typing.Any) -> str"));
    // Static, yet request calls it through self, so a subclass override is still used.
    cls.def_static("_normalize_expected_status", &normalize_expected_status, "expected_status"_p,
                   nb::sig("def _normalize_expected_status("
                           "expected_status: int | collections.abc.Iterable[int] | None) -> set[int] | None"));
}
