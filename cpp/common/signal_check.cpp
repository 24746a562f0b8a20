/*
 * Keeps the exception that a signal's handler raises during a wait without the GIL, and raises it
 * later once the GIL is held again.
 */
#include "common/signal_check.hpp"

#include <nanobind/nanobind.h>

#include "common/gil.hpp"

namespace nb = nanobind;

namespace orvanta {

SignalCheck::~SignalCheck() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
}

bool SignalCheck::operator()() {
    return gil::held([&] {
        if (PyErr_CheckSignals() == 0) return false;
        // Only the first signal's exception is kept; a later one is cleared and dropped.
        if (!type_) PyErr_Fetch(&type_, &value_, &traceback_);
        else PyErr_Clear();
        return true;
    });
}

void SignalCheck::raise_if_interrupted() {
    if (!type_) return;
    PyErr_Restore(type_, value_, traceback_);
    type_ = value_ = traceback_ = nullptr;
    throw nb::python_error();
}

}  // namespace orvanta
