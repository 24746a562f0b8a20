/*
 * Wraps a native process::Child in the Python class ChildProcess, which mimics part of
 * subprocess.Popen, and provides helpers to start such children, get the native child back from a
 * handle, and turn argument lists into text. start_child starts the program with the GIL released,
 * raises OSError when the start fails, and stores argv in the handle's "args" attribute. wait
 * later passes that attribute to TimeoutExpired. Every wait blocks in short slices with the GIL
 * released and checks for pending signals between slices.
 */
#include "runtime/device_runner/child_handle.hpp"

#include <nanobind/stl/shared_ptr.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "common/binding.hpp"
#include "common/deadline.hpp"
#include "common/gil.hpp"
#include "common/pytext.hpp"

namespace orvanta::device_runner {

namespace {

using namespace nb::literals;
using namespace orvanta::binding;

// The native child; `args` (the command as a list of texts, as Popen.args) lives in the instance __dict__.
struct ChildHandle {
    // Shared, so a caller of native_child keeps the child alive even after the Python handle is
    // gone.
    std::shared_ptr<process::Child> child;
};

nb::object returncode_of(const process::Child& child) {
    auto code = child.returncode();
    // None while the child runs, as Popen.returncode reports it.
    return code ? nb::object(nb::int_(*code)) : nb::none();
}

// subprocess.TimeoutExpired(args, timeout), as Popen.wait raises it.
[[noreturn]] void raise_timeout(nb::handle args, nb::handle timeout) {
    nb::object expired = py::import("subprocess").attr("TimeoutExpired")(args, timeout);
    py::raise(expired);
}

// Blocks in short slices with the GIL released, so Ctrl-C still reaches Python between them.
nb::object wait(nb::handle self, nb::handle timeout) {
    const process::Child& child = *nb::inst_ptr<ChildHandle>(self)->child;
    // Without a timeout it waits in 0.1 s slices until exit. A signal handler that raises, such as
    // KeyboardInterrupt, ends the wait with that exception.
    if (timeout.is_none()) {
        while (!child.returncode()) {
            gil::released([&] { child.wait_for(0.1); });
            if (PyErr_CheckSignals() != 0) throw nb::python_error();
        }
        return returncode_of(child);
    }
    // The deadline is checked before each slice. Raising TimeoutExpired leaves the child running,
    // so the caller decides whether to terminate or kill it.
    clock::Deadline deadline(nb::cast<double>(nb::float_(timeout)));
    while (!child.returncode()) {
        if (deadline.expired()) raise_timeout(field(self, "args"), timeout);
        double slice = deadline.slice();
        gil::released([&] { child.wait_for(slice); });
        if (PyErr_CheckSignals() != 0) throw nb::python_error();
    }
    return returncode_of(child);
}

}  // namespace

void bind_child_process(nb::module_& m) {
    nb::class_<ChildHandle>(m, "ChildProcess", nb::dynamic_attr(), "A running child process started by the engine.")
        .def_prop_ro("pid", [](ChildHandle& h) { return h.child->pid(); },
        nb::sig("def pid(self) -> int"))
        .def_prop_ro("returncode", [](ChildHandle& h) { return returncode_of(*h.child); },
        nb::sig("def returncode(self) -> int | None"))
        .def("poll", [](ChildHandle& h) { return returncode_of(*h.child); },
        nb::sig("def poll(self) -> int | None"))
        .def("wait", &wait, "timeout"_p = nb::none(),
        nb::sig("def wait(self, timeout: float | None = None) -> int"))
        .def("terminate", [](ChildHandle& h) { h.child->terminate(); },
        nb::sig("def terminate(self) -> None"))
        .def("kill", [](ChildHandle& h) { h.child->kill(); },
        nb::sig("def kill(self) -> None"))
        .def("__repr__", [](ChildHandle& h) {
            return "<ChildProcess pid=" + std::to_string(h.child->pid()) +
                   " returncode=" + py::repr(returncode_of(*h.child)) + ">";
        },
        nb::sig("def __repr__(self) -> str"));
}

std::vector<std::string> texts_of(nb::handle items) {
    std::vector<std::string> texts;
    // Each item goes through py::str, so numbers in cmd_prefix become their text form.
    for (nb::handle item : items) texts.push_back(py::str(item));
    return texts;
}

nb::object start_child(const std::vector<std::string>& argv, process::Stream in, process::Stream out,
                       process::Stream err) {
    int start_error = 0;
    std::shared_ptr<process::Child> child =
        gil::released([&] { return process::Child::start(argv, in, out, err, start_error); });
    // start_error carries the errno of the failed start. argv[0] names the program in the OSError,
    // and an empty argv names none.
    if (!child) py::raise_os_error(start_error, argv.empty() ? "" : argv[0]);
    nb::object handle = nb::cast(ChildHandle{std::move(child)});
    // Stored in the instance __dict__ (dynamic_attr), where wait's TimeoutExpired and callers read
    // it as Popen.args.
    set_field(handle, "args", nb::cast(argv));
    return handle;
}

std::shared_ptr<process::Child> native_child(nb::handle handle) {
    ChildHandle* native = nullptr;
    // try_cast fails for any object that is not a ChildProcess, such as a Popen a caller put in
    // _mirror_proc, so this returns nullptr.
    if (!nb::try_cast<ChildHandle*>(handle, native) || native == nullptr) return nullptr;
    return native->child;
}

}  // namespace orvanta::device_runner
