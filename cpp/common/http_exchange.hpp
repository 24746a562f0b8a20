// HTTP exchanges through `requests` that end on time, and URLs shown without their password.
//
// A timeout given to requests limits each connect and each socket read: a server that sends one byte every few
// seconds is never cut off. Here the caller's timeout bounds the whole exchange (connecting, the TLS handshake,
// the answer's headers and body, and every redirect): the exchange gets a fresh requests.Session whose
// connections are watched, and when the time is up a watchdog (a daemon threading.Timer) shuts them down, so
// the read that waits returns at once; whatever the exchange then raises or returns becomes
// requests.exceptions.Timeout naming the timeout. The limit runs on the real clock: the waits it ends are socket
// reads, which a test's fake clock cannot shorten, and fake pauses elsewhere must not cut a live exchange.
#pragma once
#include <nanobind/nanobind.h>

#include <utility>

#include "common/binding.hpp"

namespace orvanta::http {

namespace nb = nanobind;

// (scheme, host, port) of a URL, the scheme in lower case and its default port filled in: two URLs of one
// origin give equal tuples.
nb::tuple origin_of(nb::handle url);

// `text` (a str) with the password of `url`'s user part, wherever it stands as "user:password@", shown as
// "user:***@" (as written and percent-decoded). Unchanged when the URL holds no password.
nb::str hide_password(nb::handle text, nb::handle url);

// The URL as messages show it: hide_password(url, url).
nb::str shown_url(nb::handle url);

// One exchange under its time limit; made by `bounded` below. (Hidden as nanobind's types are: it holds them.)
class NB_HIDDEN Exchange {
public:
    // `timeout`: the caller's value as requests takes it; a real number of seconds sets the limit (None, an
    // infinite or enormous value, NaN and other kinds set none and are left to requests). `method` and `url`
    // name the exchange in the timeout's message.
    Exchange(nb::handle timeout, nb::handle method, nb::handle url);
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // The exchange's session (a fresh requests.Session, looked up now), closed when the exchange ends.
    nb::handle session() const { return session_; }

    // session.request(method, url, **options) with stream=True and the caller's timeout (for each connect
    // and read, as requests applies it); redirects as `options` ask.
    nb::object send(nb::handle method, nb::handle url, nb::dict options) const;

    // The body of a streamed response, read whole and kept in it (so .content, .text and .json() work), or
    // None when it is larger than `max_bytes` (when not negative; decoded bytes are counted, so a compressed
    // answer cannot grow past it): then reading stops there. The response is closed on every path.
    nb::object read(nb::handle response, Py_ssize_t max_bytes = -1) const;

    // Ends the watch and closes the session (on every path of `bounded`).
    void finish();
    // After a body that returned: raises the timeout when the watch cut a connection.
    void check() const;
    // For an error of the body: the timeout when the limit ran out meanwhile, else `error` unchanged.
    [[noreturn]] void rethrow(nb::python_error& error) const;

private:
    [[noreturn]] void raise_timeout() const;

    nb::object timeout_, method_, url_;
    nb::object state_;    // what the watch shares with the hooks on the session's connections
    nb::object session_;
    nb::object timer_;    // None without a limit
    bool limited_ = false;
    double end_ = 0;      // seconds on the real steady clock
};

// Runs `body(exchange)` under the time limit of `timeout` and returns what it returns. A body that was cut
// off by the limit (its error, or a result read from a connection shut meanwhile) raises
// requests.exceptions.Timeout: "<METHOD> <url> timed out: no complete answer within the timeout of <timeout>
// seconds" (URL without its password), raised from None.
template <typename Body>
decltype(auto) bounded(nb::handle timeout, nb::handle method, nb::handle url, Body&& body) {
    Exchange exchange(timeout, method, url);
    try {
        auto result = binding::try_finally([&]() -> decltype(auto) { return body(exchange); },
                                                     [&] { exchange.finish(); });
        exchange.check();
        return result;
    } catch (nb::python_error& error) {
        exchange.rethrow(error);
    }
}

// The usual road: one request through a fresh session (redirects followed as requests follows them, unless
// `options` say otherwise), its response read whole, all within `timeout`. `options` are Session.request's
// keyword arguments.
nb::object request(nb::handle method, nb::handle url, nb::handle timeout, nb::dict options);

}  // namespace orvanta::http
