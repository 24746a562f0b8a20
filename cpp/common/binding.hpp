// The pieces every binding file uses: parameters that take any value, Python truth, fields in the instance
// dictionary, telling ordinary errors from KeyboardInterrupt / SystemExit, and try/finally with Python's rules.
// docs/contributing.md shows them together in one small module.
#pragma once
#include <nanobind/nanobind.h>

#include <cstddef>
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

// Fields named by the interface live in the instance __dict__ (classes bound with nb::dynamic_attr()).
inline nb::object field(nb::handle self, const char* name) { return self.attr(name); }
inline void set_field(nb::handle self, const char* name, nb::handle value) { nb::setattr(self, name, value); }

// An "ordinary error" is an instance of Exception. KeyboardInterrupt, SystemExit and GeneratorExit are not:
// code that swallows or logs failures must let them pass (`if (!is_ordinary(e)) throw;`).
inline bool is_ordinary(const nb::python_error& error) { return error.matches(PyExc_Exception); }

// Python's try/finally: runs `body`, then `cleanup` on every path. When the body failed, the body's error
// propagates unless the cleanup itself raises, in which case the cleanup's error wins, as in Python.
// Returns what the body returns.
template <typename Body, typename Cleanup>
decltype(auto) try_finally(Body&& body, Cleanup&& cleanup) {
    using Result = decltype(body());
    if constexpr (std::is_void_v<Result>) {
        try {
            body();
        } catch (...) {
            cleanup();
            throw;
        }
        cleanup();
    } else {
        Result result = [&]() -> Result {
            try {
                return body();
            } catch (...) {
                cleanup();
                throw;
            }
        }();
        cleanup();
        return result;
    }
}

}  // namespace orvanta::binding
