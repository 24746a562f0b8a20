// The transport: one `requests` session per call (no connection, cookie or redirect target outlives it),
// redirects followed here rather than by requests, so that the rules for credentials hold on every hop:
// Authorization, Cookie and Proxy-Authorization go only to the origin they were given for, and a redirect
// from https to http is refused. Certificates are always checked. The timeout bounds the whole call,
// redirects included (common/http_exchange.hpp). A password in the URL shows in no message or chained error.
#include <nanobind/stl/string.h>

#include <string>

#include "common/binding.hpp"
#include "common/http_exchange.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "rest_caller.hpp"

namespace orvanta::rest_caller {

using namespace nb::literals;
using namespace orvanta::binding;

namespace {

constexpr int kMaxRedirects = 30;

nb::object requests_module() { return py::import("requests"); }

// What requests checks certificates against: its own bundle, or REQUESTS_CA_BUNDLE / CURL_CA_BUNDLE (which
// requests reads itself), or the file or folder that SSL_CERT_FILE / SSL_CERT_DIR name, as OpenSSL and
// Python's ssl module honour them. Never False.
nb::object certificate_trust() {
    nb::object environ = py::import("os").attr("environ");
    auto setting = [&](const char* name) { return environ.attr("get")(name); };
    if (truthy(setting("REQUESTS_CA_BUNDLE")) || truthy(setting("CURL_CA_BUNDLE"))) return nb::bool_(true);
    for (const char* name : {"SSL_CERT_FILE", "SSL_CERT_DIR"}) {
        nb::object path = setting(name);
        if (truthy(path)) return path;
    }
    return nb::bool_(true);
}

void drop_headers(nb::dict headers, std::initializer_list<const char*> names) {
    nb::list doomed;
    for (nb::handle key : headers.keys()) {
        nb::object name = nb::borrow(key);
        if (PyBytes_Check(key.ptr())) name = key.attr("decode")("latin-1");
        if (!PyUnicode_Check(name.ptr())) continue;
        nb::object lowered = name.attr("lower")();
        for (const char* wanted : names)
            if (lowered.equal(nb::str(wanted))) doomed.append(key);
    }
    for (nb::handle key : doomed)
        if (PyDict_DelItem(headers.ptr(), key.ptr()) < 0) throw nb::python_error();
}

// The text of a transport failure: for a connection that could not be made, the underlying reason
// ("...: Failed to establish a new connection: [Errno 111] Connection refused"); otherwise the error's text.
nb::object failure_text(nb::handle error) {
    nb::object args = error.attr("args");
    if (nb::len(args) > 0 && PyExceptionInstance_Check(nb::object(args[0]).ptr())) {
        nb::object reason = nb::getattr(args[0], "reason", nb::none());
        if (PyExceptionInstance_Check(reason.ptr())) return nb::str(reason);
    }
    return nb::str(error);
}

nb::tuple read_reply(nb::handle response) {
    nb::object status = response.attr("status_code");
    nb::object raw = nb::getattr(response, "raw", nb::none());
    nb::object fields = nb::getattr(raw, "headers", nb::none());
    if (fields.is_none()) fields = response.attr("headers");
    nb::dict headers;
    for (nb::handle item : fields.attr("items")()) headers[nb::str(item[0])] = nb::str(item[1]);
    return nb::make_tuple(status, headers, response.attr("content"), nb::getattr(response, "reason", nb::none()));
}

nb::tuple follow(http::Exchange& exchange, nb::object method, nb::object url, nb::dict headers, nb::object body) {
    nb::handle session = exchange.session();
    nb::object verify = certificate_trust();
    for (int hop = 0;; ++hop) {
        nb::dict options;
        options["data"] = body;
        options["headers"] = headers;
        options["allow_redirects"] = nb::bool_(false);
        options["verify"] = verify;
        nb::object response = exchange.send(method, url, options);
        // The final response is read whole; a redirect's body is never read. Either way it is closed here.
        nb::object target;
        nb::object reply = try_finally([&]() -> nb::object {
            target = session.attr("get_redirect_target")(response);
            if (target.is_none()) return read_reply(response);
            return nb::none();
        }, [&] { response.attr("close")(); });
        if (!reply.is_none()) return nb::borrow<nb::tuple>(reply);
        int status = nb::cast<int>(response.attr("status_code"));
        if (hop >= kMaxRedirects)
            raise_rest_error(py::pyformat("too many redirects (more than {}) from {}", kMaxRedirects,
                                          http::shown_url(url)),
                             nb::none());

        nb::object next = py::import("urllib.parse").attr("urljoin")(url, target);
        nb::tuple from = http::origin_of(url), to = http::origin_of(next);
        if (nb::str(from[0]).equal(nb::str("https")) && !nb::str(to[0]).equal(nb::str("https")))
            raise_rest_error(py::pyformat("refused a redirect from https to {}: {}", to[0], http::shown_url(next)),
                             nb::none());
        if (!from.equal(to)) {
            // Neither the caller's credentials nor cookies that earlier hops set go on to another origin.
            drop_headers(headers, {"authorization", "cookie", "proxy-authorization"});
            session.attr("cookies").attr("clear")();
        }

        // The browsers' rules, as requests applies them: 303 (and 302) become GET, 301 turns POST into GET;
        // only 307 and 308 send the body again.
        std::string verb = py::utf8(nb::str(method));
        if ((status == 303 || status == 302) && verb != "HEAD") method = nb::str("GET");
        if (status == 301 && verb == "POST") method = nb::str("GET");
        if (status != 307 && status != 308) {
            body = nb::none();
            drop_headers(headers, {"content-type", "content-length", "transfer-encoding"});
        }
        url = next;
    }
}

[[noreturn]] void refuse(nb::handle message) { raise_rest_error(message, nb::none()); }

bool has_control_character(nb::handle text) {
    if (!PyUnicode_Check(text.ptr()) && !PyBytes_Check(text.ptr())) return false;
    nb::object probe = PyBytes_Check(text.ptr()) ? nb::object(text.attr("decode")("latin-1")) : nb::borrow(text);
    for (const char* character : {"\r", "\n", "\0"})
        if (py::contains(probe, nb::str(character, 1))) return true;
    return false;
}

// HTTP sends header names as ASCII and values as Latin-1 bytes: a str with a character beyond that range
// cannot be sent. Bytes and other types pass (other types are refused by requests' own check).
bool beyond(nb::handle text, Py_UCS4 highest) {
    if (!PyUnicode_Check(text.ptr())) return false;
    Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
    int kind = PyUnicode_KIND(text.ptr());
    const void* data = PyUnicode_DATA(text.ptr());
    for (Py_ssize_t i = 0; i < length; ++i)
        if (PyUnicode_READ(kind, data, i) > highest) return true;
    return false;
}

}  // namespace

void refuse_unsendable(nb::handle url, nb::handle headers) {
    if (has_control_character(url))
        refuse(py::pyformat("refused to send: the URL {!r} holds a CR, LF or NUL character", http::shown_url(url)));
    for (nb::handle item : headers.attr("items")()) {
        if (has_control_character(item[0]))
            refuse(py::pyformat("refused to send: the header name {!r} holds a CR, LF or NUL character", item[0]));
        if (beyond(item[0], 0x7f))
            refuse(py::pyformat("refused to send: the header name {!r} is not ASCII text", item[0]));
        if (has_control_character(item[1]))
            refuse(py::pyformat("refused to send: the value of header {!r} holds a CR, LF or NUL character",
                                item[0]));
        if (beyond(item[1], 0xff))
            refuse(py::pyformat("refused to send: the value of header {!r} is not Latin-1 text", item[0]));
    }
}

nb::tuple exchange(nb::handle method, nb::handle url, nb::dict headers, nb::handle body, nb::handle timeout) {
    nb::object requests = requests_module();
    try {
        return http::bounded(timeout, method, url, [&](http::Exchange& exchange) {
            return follow(exchange, nb::borrow(method), nb::borrow(url), headers, nb::borrow(body));
        });
    } catch (nb::python_error& error) {
        nb::object failure = nb::borrow(error.value());
        // requests' complaint about a malformed header quotes the value: say which rule failed, not the value.
        if (error.matches(requests.attr("exceptions").attr("InvalidHeader")))
            raise_rest_error(nb::str("refused to send: a header name or value is not valid (names and values "
                                     "must be text without leading blanks; names without ':')"),
                             nb::none());
        // With a password in the URL, the error (or the cause) leaves as a copy whose text does not show it,
        // without the frames and inner errors that still hold the URL.
        bool password = PyUnicode_Check(url.ptr()) && !http::shown_url(url).equal(url);
        nb::object safe = password && is_ordinary(error)
                              ? secrets::detached(failure, http::hide_password(nb::str(failure), url))
                              : failure;
        if (!error.matches(PyExc_OSError)) {
            if (safe.is(failure)) throw;
            py::raise(safe);
        }
        raise_rest_error(http::hide_password(failure_text(failure), url), safe);
    }
}

}  // namespace orvanta::rest_caller
