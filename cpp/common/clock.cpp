#include "common/clock.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "common/deadline.hpp"
#include "common/gil.hpp"
#include "common/pytext.hpp"
#include "common/signal_check.hpp"

namespace nb = nanobind;

namespace orvanta::clock {

namespace {

nb::object time_module() { return py::import("time"); }

// time.sleep as the time module made it, not a replacement.
bool own_sleep(nb::handle time, nb::handle function) {
    if (!PyCFunction_Check(function.ptr()) || PyCFunction_GetSelf(function.ptr()) != time.ptr()) return false;
    const PyMethodDef* method = reinterpret_cast<PyCFunctionObject*>(function.ptr())->m_ml;
    return method != nullptr && std::strcmp(method->ml_name, "sleep") == 0;
}

// Pauses with the GIL released, in slices between which a pending signal's handler runs (as in time.sleep, a
// handler that returns lets the pause go on).
void pause(double seconds) {
    SignalCheck signal_check;
    gil::released([&] {
        const steady::time_point end = after(seconds);
        const auto slice = std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(kCheckInterval));
        for (;;) {
            const steady::duration left = end - steady::now();
            if (left <= steady::duration::zero()) return;
            std::this_thread::sleep_for(std::min(left, slice));
            if (signal_check()) return;
        }
    });
    signal_check.raise_if_interrupted();
}

bool countable(double seconds) { return seconds >= 0 && seconds < kForever; }  // false for NaN

}  // namespace

void sleep(double seconds) {
    nb::object time = time_module();
    nb::object function = time.attr("sleep");
    if (countable(seconds) && own_sleep(time, function)) pause(seconds);
    else function(seconds);
}

void sleep(nb::handle seconds) {
    nb::object time = time_module();
    nb::object function = time.attr("sleep");
    if (PyFloat_CheckExact(seconds.ptr()) || PyLong_CheckExact(seconds.ptr())) {
        double value = PyFloat_CheckExact(seconds.ptr()) ? PyFloat_AS_DOUBLE(seconds.ptr())
                                                         : PyLong_AsDouble(seconds.ptr());
        if (value == -1.0 && PyErr_Occurred()) PyErr_Clear();  // too large: time.sleep says so
        else if (countable(value) && own_sleep(time, function)) return pause(value);
    }
    function(seconds);
}

double time() { return nb::cast<double>(time_module().attr("time")()); }

double monotonic() { return nb::cast<double>(time_module().attr("monotonic")()); }

}  // namespace orvanta::clock
