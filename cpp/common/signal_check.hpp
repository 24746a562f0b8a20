// Blocking waits that a signal can end. A wait that runs with the GIL released blocks in short slices and
// asks, between them, whether to go on; SignalCheck answers by asking Python whether a signal is pending,
// so Ctrl-C (or a test runner's time-out signal) ends a wait on a program or peer that never answers.
#pragma once
#include <Python.h>

#include <functional>

namespace orvanta {

// Asked between slices of a blocking wait (at least every kCheckInterval seconds and whenever a signal
// interrupts it), with no lock held: true ends the wait.
using Interrupted = std::function<bool()>;
constexpr double kCheckInterval = 0.1;

// An Interrupted for a wait with the GIL released: takes the GIL (gil::held) and runs PyErr_CheckSignals (which runs
// the signal's Python handler). The handler's exception is kept, so raise_if_interrupted can raise it
// once the wait has cleaned up and the GIL is held again.
class SignalCheck {
public:
    SignalCheck() = default;
    SignalCheck(const SignalCheck&) = delete;
    SignalCheck& operator=(const SignalCheck&) = delete;
    ~SignalCheck();  // GIL held

    bool operator()();

    // Raises the kept exception (nb::python_error); nothing when no signal ended the wait. GIL held.
    void raise_if_interrupted();

private:
    PyObject* type_ = nullptr;
    PyObject* value_ = nullptr;
    PyObject* traceback_ = nullptr;
};

}  // namespace orvanta
