// Raising Python exceptions from C++ as a `raise` statement would.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::errors {

namespace nb = nanobind;

// `raise error_class(message)`; with `cause`, `raise error_class(message) from cause` (cause and context
// both set, the context hidden in reports as Python does).
[[noreturn]] inline void raise(nb::handle error_class, nb::handle message, nb::handle cause = nb::handle()) {
    nb::object error = error_class(message);
    if (cause.is_valid()) {
        PyException_SetCause(error.ptr(), nb::borrow(cause).release().ptr());
        PyException_SetContext(error.ptr(), nb::borrow(cause).release().ptr());
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw nb::python_error();
}

}  // namespace orvanta::errors
