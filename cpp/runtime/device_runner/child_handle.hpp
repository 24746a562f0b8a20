// The Python handle of a long-lived child process: what _network_proc, _log_proc and _mirror_proc hold.
// It offers the familiar subset of subprocess.Popen (args, pid, returncode, poll, wait, terminate, kill),
// so the stop operations work the same on any such object a caller may have put in those fields.
// Waits with a time-out count on Python's time.monotonic (tests run them out with a fake clock) and
// release the GIL while they block; a watcher reaps every child, so none is left as a zombie.
#pragma once
#include <nanobind/nanobind.h>

#include <memory>
#include <string>
#include <vector>

#include "common/child_process.hpp"

namespace orvanta::device_runner {

namespace nb = nanobind;

// Starts argv directly (never through a shell) with the given streams and returns its handle.
// A program that cannot be started raises OSError (FileNotFoundError, PermissionError) as Popen does.
nb::object start_child(const std::vector<std::string>& argv, process::Stream in, process::Stream out,
                       process::Stream err);

// The native child behind a handle made by start_child, or nullptr for any other object.
std::shared_ptr<process::Child> native_child(nb::handle handle);

// The items of a list of arguments (such as cmd_prefix) in their text form.
std::vector<std::string> texts_of(nb::handle items);

}  // namespace orvanta::device_runner
