#include "common/http_exchange.hpp"

#include <nanobind/stl/string.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "common/pytext.hpp"

using namespace nanobind::literals;

namespace orvanta::http {

using binding::truthy;

namespace {

// A limit longer than this (about 30 years) is no limit: the clocks' arithmetic stays far from overflow.
constexpr double kLongestLimit = 1e9;
constexpr Py_ssize_t kChunk = 64 * 1024;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The limit in seconds that `timeout` sets, or false for none (see the header).
bool limit_of(nb::handle timeout, double& seconds) {
    if (timeout.is_none() || PyBool_Check(timeout.ptr())) return false;
    if (!PyFloat_Check(timeout.ptr()) && !PyLong_Check(timeout.ptr())) return false;
    double value = PyFloat_AsDouble(timeout.ptr());
    if (value == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();  // an int too large for a float: no limit
        return false;
    }
    if (std::isnan(value) || value > kLongestLimit) return false;
    seconds = std::max(value, 0.0);
    return true;
}

constexpr py::Module builtins{"builtins"};

// Calls the method of `target`'s class (the one the instance attribute below stands in for).
nb::object class_method(nb::handle target, const char* name) {
    return nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(target.ptr()))).attr(name);
}

nb::object referent(nb::handle reference) {
    nb::object target = reference();
    if (target.is_none()) py::raise(PyExc_RuntimeError, "the watched HTTP connection is gone");
    return target;
}

// Puts `function(state, weakref(target), ...)` on `target` as its method `name`; the weak reference keeps the
// instance free of a cycle through its own dictionary.
void hook(nb::handle target, const char* name, nb::handle function, nb::handle state) {
    nb::object partial = py::import("functools").attr("partial");
    nb::setattr(target, name, partial(function, state, py::import("weakref").attr("ref")(target)));
}

// Shuts a watched socket (our own duplicate) for reading and writing, so that a read waiting on it returns at
// once. The call goes straight to the system with the GIL held: shutdown never blocks, and the watchdog thread
// then never waits to take the GIL back (which a daemon thread must not do from native code while the
// interpreter ends). The duplicate is closed only by Exchange::finish, under the GIL, after `done` is set.
void shut(nb::handle state, nb::handle socket) {
    long descriptor = -1;
    binding::ignore_ordinary([&] { descriptor = nb::cast<long>(socket.attr("fileno")()); });
    if (descriptor < 0) return;
    state["interrupted"] = nb::bool_(true);
#if defined(_WIN32)
    ::shutdown(static_cast<SOCKET>(descriptor), SD_BOTH);
#else
    ::shutdown(static_cast<int>(descriptor), SHUT_RDWR);
#endif
}

// The watchdog's work when the time is up: every connection the exchange opened is shut.
void fire(nb::handle state) {
    if (truthy(state["done"])) return;
    state["fired"] = nb::bool_(true);
    for (nb::handle socket : binding::new_list(state["sockets"])) shut(state, socket);
}

// HTTPConnection._new_conn of a watched connection: opens the socket within what is left of the limit and
// keeps a duplicate of it, which stays valid when TLS takes the original over.
nb::object open_socket(nb::handle state, nb::handle reference) {
    nb::object connection = referent(reference);
    double left = nb::cast<double>(state["end"]) - now();
    if (truthy(state["fired"]) || left <= 0) {
        state["interrupted"] = nb::bool_(true);
        py::raise(PyExc_TimeoutError, "the time limit of the exchange ran out before connecting");
    }
    nb::object timeout = connection.attr("timeout");
    bool numeric = (PyFloat_Check(timeout.ptr()) || PyLong_Check(timeout.ptr())) && !PyBool_Check(timeout.ptr());
    if (!numeric || nb::cast<double>(timeout) > left) connection.attr("timeout") = nb::float_(left);

    nb::object socket = class_method(connection, "_new_conn")(connection);
    binding::ignore_ordinary([&] {
        nb::object duplicate = socket.attr("dup")();
        nb::borrow<nb::list>(state["sockets"]).append(duplicate);
        if (truthy(state["fired"])) shut(state, duplicate);
    });
    return socket;
}

// HTTPConnectionPool._new_conn of a watched pool: its connections are watched.
nb::object new_connection(nb::handle state, nb::handle reference) {
    nb::object pool = referent(reference);
    nb::object connection = class_method(pool, "_new_conn")(pool);
    hook(connection, "_new_conn", nb::cpp_function(&open_socket), state);
    return connection;
}

// PoolManager._new_pool of a watched manager: its pools are watched.
nb::object new_pool(nb::handle state, nb::handle reference, nb::args args, nb::kwargs kwargs) {
    nb::object manager = referent(reference);
    nb::object pool = class_method(manager, "_new_pool")(manager, *args, **kwargs);
    hook(pool, "_new_conn", nb::cpp_function(&new_connection), state);
    return pool;
}

void watch_manager(nb::handle manager, nb::handle state) {
    if (nb::hasattr(manager, "_new_pool") && !nb::hasattr(manager, "_orvanta_watched")) {
        hook(manager, "_new_pool", nb::cpp_function(&new_pool), state);
        nb::setattr(manager, "_orvanta_watched", nb::bool_(true));
    }
}

// HTTPAdapter.proxy_manager_for of a watched adapter: the proxy's connections are watched too.
nb::object proxy_manager_for(nb::handle state, nb::handle reference, nb::args args, nb::kwargs kwargs) {
    nb::object adapter = referent(reference);
    nb::object manager = class_method(adapter, "proxy_manager_for")(adapter, *args, **kwargs);
    watch_manager(manager, state);
    return manager;
}

void watch_adapter(nb::handle adapter, nb::handle state) {
    nb::object manager = nb::getattr(adapter, "poolmanager", nb::none());
    if (!manager.is_none()) watch_manager(manager, state);
    if (nb::hasattr(adapter, "proxy_manager_for"))
        hook(adapter, "proxy_manager_for", nb::cpp_function(&proxy_manager_for), state);
}

}  // namespace

nb::tuple origin_of(nb::handle url) {
    nb::object parts = py::import("urllib.parse").attr("urlsplit")(url);
    nb::object scheme = parts.attr("scheme").attr("lower")();
    nb::object port = parts.attr("port");
    if (port.is_none()) {
        if (scheme.equal(nb::str("https"))) port = nb::int_(443);
        else if (scheme.equal(nb::str("http"))) port = nb::int_(80);
    }
    return nb::make_tuple(scheme, parts.attr("hostname"), port);
}

nb::str hide_password(nb::handle text, nb::handle url) {
    nb::object password = nb::none();
    binding::ignore_ordinary([&] {
        if (PyUnicode_Check(url.ptr())) password = py::import("urllib.parse").attr("urlsplit")(url).attr("password");
    });
    nb::object result = nb::str(text);
    if (password.is_none() || nb::len(password) == 0) return nb::borrow<nb::str>(result);
    nb::object unquoted = py::import("urllib.parse").attr("unquote")(password);
    for (nb::handle form : {nb::handle(password), nb::handle(unquoted)})
        result = result.attr("replace")(nb::str(":") + nb::borrow(form) + nb::str("@"), ":***@");
    return nb::borrow<nb::str>(result);
}

nb::str shown_url(nb::handle url) { return hide_password(url, url); }

Exchange::Exchange(nb::handle timeout, nb::handle method, nb::handle url)
    : timeout_(nb::borrow(timeout)), method_(nb::borrow(method)), url_(nb::borrow(url)) {
    double seconds = 0;
    limited_ = limit_of(timeout, seconds);
    end_ = now() + seconds;

    nb::dict state;
    state["end"] = nb::float_(end_);
    state["sockets"] = nb::list();
    state["fired"] = nb::bool_(false);
    state["interrupted"] = nb::bool_(false);
    state["done"] = nb::bool_(false);
    state_ = state;

    session_ = py::import("requests").attr("Session")();
    timer_ = nb::none();
    if (!limited_) return;
    try {
        for (nb::handle adapter : session_.attr("adapters").attr("values")()) watch_adapter(adapter, state_);
        nb::object partial = py::import("functools").attr("partial");
        nb::object timer = py::import("threading").attr("Timer")(nb::float_(seconds),
                                                                  partial(nb::cpp_function(&fire), state_));
        timer.attr("daemon") = nb::bool_(true);
        timer.attr("start")();
        timer_ = timer;
    } catch (nb::python_error&) {
        binding::cleanup_and_rethrow([&] { session_.attr("close")(); });
    }
}

nb::object Exchange::send(nb::handle method, nb::handle url, nb::dict options) const {
    options["stream"] = nb::bool_(true);
    options["timeout"] = timeout_;
    return session_.attr("request")(method, url, **options);
}

nb::object Exchange::read(nb::handle response, Py_ssize_t max_bytes) const {
    return binding::try_finally([&]() -> nb::object {
        if (max_bytes < 0) return response.attr("content");
        if (nb::getattr(response, "_content", nb::bool_(false)).ptr() != Py_False) {  // read already
            nb::object content = response.attr("content");
            return nb::len(content) > static_cast<size_t>(max_bytes) ? nb::none() : content;
        }
        nb::object declared = response.attr("headers").attr("get")("Content-Length");
        bool declared_larger = false;
        if (!declared.is_none())  // a Content-Length that is no number is left to the transport
            binding::ignore_ordinary([&] { declared_larger = builtins.attr("int")(declared) > nb::int_(max_bytes); });
        if (declared_larger) return nb::none();
        nb::list chunks;
        Py_ssize_t total = 0;
        for (nb::handle chunk : response.attr("iter_content")(kChunk)) {
            total += static_cast<Py_ssize_t>(nb::len(chunk));
            if (total > max_bytes) return nb::none();
            chunks.append(chunk);
        }
        nb::object content = nb::bytes("", 0).attr("join")(chunks);
        response.attr("_content") = content;
        response.attr("_content_consumed") = nb::bool_(true);
        return content;
    }, [&] { response.attr("close")(); });
}

void Exchange::finish() {
    state_["done"] = nb::bool_(true);
    if (!timer_.is_none()) timer_.attr("cancel")();
    for (nb::handle socket : nb::borrow<nb::list>(state_["sockets"]))
        binding::ignore_ordinary([&] { socket.attr("close")(); });
    session_.attr("close")();
}

void Exchange::raise_timeout() const {
    nb::object message = py::pyformat("{} {} timed out: no complete answer within the timeout of {} seconds",
                                      method_, shown_url(url_), timeout_);
    py::raise_from(py::import("requests").attr("exceptions").attr("Timeout")(message), nb::none());
}

void Exchange::check() const {
    if (truthy(state_["interrupted"])) raise_timeout();
}

void Exchange::rethrow(nb::python_error& error) const {
    if (binding::is_ordinary(error) && limited_) {
        // A transport failure once the time is up (a read's own timeout, say) is the limit running out too.
        bool ran_out = truthy(state_["interrupted"]) || (error.matches(PyExc_OSError) && now() >= end_);
        if (ran_out) raise_timeout();
    }
    throw;
}

nb::object request(nb::handle method, nb::handle url, nb::handle timeout, nb::dict options) {
    return bounded(timeout, method, url, [&](Exchange& exchange) {
        nb::object response = exchange.send(method, url, options);
        exchange.read(response);
        return response;
    });
}

}  // namespace orvanta::http
