// The pieces every binding file uses: parameters that take any value, Python truth, fields in the instance
// dictionary, telling ordinary errors from KeyboardInterrupt / SystemExit, and try/finally with Python's rules.
// docs/contributing.md shows them together in one small module.
#pragma once
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include "common/pytext.hpp"

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace orvanta::binding {

namespace nb = nanobind;

// A parameter that takes any value, None included ("target"_p, "timeout"_p = 30): nanobind refuses None for
// an nb::object parameter unless told otherwise, and the operations pass values on unchecked.
constexpr auto operator""_p(const char* name, std::size_t) { return nb::arg(name).none(); }

// Python's bool(value): raises whatever __bool__ / __len__ raise.
inline bool truthy(nb::handle value) {
    int result = PyObject_IsTrue(value.ptr());
    if (result < 0) throw nb::python_error();
    return result != 0;
}

// Python's list(iterable): always a new list (nb::list(handle) hands back the same object for a list).
inline nb::list new_list(nb::handle iterable) {
    PyObject* list = PySequence_List(iterable.ptr());
    if (list == nullptr) throw nb::python_error();
    return nb::steal<nb::list>(list);
}

// Fields named by the interface live in the instance __dict__ (classes bound with nb::dynamic_attr()).
inline nb::object field(nb::handle self, const char* name) { return self.attr(name); }
inline void set_field(nb::handle self, const char* name, nb::handle value) { nb::setattr(self, name, value); }

// An "ordinary error" is an instance of Exception. KeyboardInterrupt, SystemExit and GeneratorExit are not:
// code that swallows or logs failures must let them pass (`if (!is_ordinary(e)) throw;`).
inline bool is_ordinary(const nb::python_error& error) { return error.matches(PyExc_Exception); }

// The text a log line shows for a failure: str() of a Python error, what() of a C++ one.
inline std::string error_text(const nb::python_error& error) {
    return py::utf8(nb::str(error.value()));
}

// catch_ordinary for a guard that lets one more kind of Python error pass: an error for which `passes` answers
// true propagates, as KeyboardInterrupt does (the device engine's failures to reach the device, say).
template <typename Passes, typename Body, typename OnError>
bool catch_ordinary_but(Passes&& passes, Body&& body, OnError&& on_error) {
    try {
        body();
        return true;
    } catch (nb::python_error& error) {
        if (!is_ordinary(error) || passes(error)) throw;
        on_error(error_text(error));
    } catch (const std::exception& error) {
        on_error(std::string(error.what()));
    }
    return false;
}

// "Logs the failure and goes on": runs `body`; an ordinary error (a Python Exception, or a C++ exception,
// which reaches Python as one) is handed to `on_error` with its error_text and swallowed. KeyboardInterrupt
// and SystemExit pass unchanged. Returns true when the body ended normally.
//     if (!catch_ordinary([&] { ... }, [](const std::string& message) { log::error("Failed: " + message); }))
template <typename Body, typename OnError>
bool catch_ordinary(Body&& body, OnError&& on_error) {
    return catch_ordinary_but([](const nb::python_error&) { return false; }, std::forward<Body>(body),
                              std::forward<OnError>(on_error));
}

// The same without a word: ordinary errors are dropped, KeyboardInterrupt and SystemExit pass.
template <typename Body>
bool ignore_ordinary(Body&& body) {
    return catch_ordinary(std::forward<Body>(body), [](const std::string&) {});
}

// Python's try/finally: runs `body`, then `cleanup` on every path. When the body failed, the body's error
// propagates unless the cleanup itself raises, in which case the cleanup's error wins and carries the
// body's error as its __context__, as in Python. Returns what the body returns.
template <typename Body, typename Cleanup>
decltype(auto) try_finally(Body&& body, Cleanup&& cleanup) {
    using Result = decltype(body());
    auto run_cleanup_while = [&](nb::python_error& pending) {
        try {
            cleanup();
        } catch (nb::python_error& replacement) {
            nb::handle value = replacement.value();
            if (value.attr("__context__").is_none()) value.attr("__context__") = pending.value();
            throw;
        }
    };
    // The body with the error handling of `try`; the cleanup of the normal path runs after it.
    auto guarded_body = [&]() -> Result {
        try {
            return body();
        } catch (nb::python_error& pending) {
            run_cleanup_while(pending);
            throw;
        } catch (...) {
            cleanup();
            throw;
        }
    };
    if constexpr (std::is_void_v<Result>) {
        guarded_body();
        cleanup();
    } else {
        Result result = guarded_body();
        cleanup();
        return result;
    }
}

// For `except ...: cleanup(); raise` inside a catch block: runs `cleanup`, then rethrows the error being
// handled; when the cleanup raises, its error wins with the handled error as its __context__.
template <typename Cleanup>
void cleanup_and_rethrow(Cleanup&& cleanup) {
    try_finally([] { throw; }, std::forward<Cleanup>(cleanup));
}

}  // namespace orvanta::binding
