// When the device world goes wrong: an adb run that failed because adb could not reach the device, and adb
// runs that do not end within their time limit. Both end the operation that ran them with an error of
// orvanta.errors (DeviceUnreachableError, AdbTimeoutError: both DeviceError), which the engine's guards never
// swallow: a step on a phone that is gone fails, it never passes with nothing done.
#pragma once
#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/binding.hpp"

namespace orvanta::device_runner {

namespace nb = nanobind;

// What adb's own messages say of a run that could not reach the device: `state` ("offline", "unauthorized",
// "not found", "no device", "more than one device", "adb server not reachable", "disconnected") and the line
// that says it. Nothing for a run that ended with status 0 or failed for any other reason.
struct Unreachable {
    std::string state;
    std::string message;
};
std::optional<Unreachable> unreachable_from(int returncode, std::string_view out, std::string_view err);

// The command of a run as a user would type it: "adb", the engine's prefix after the program, then `args`;
// the text of an `input text` run is left out (it may be a password) and held secrets are masked.
std::string command_text(nb::handle self, nb::handle args);

// Raises DeviceUnreachableError for a completed run `record` of `args` when adb's messages say the device
// could not be reached; nothing otherwise.
void raise_if_unreachable(nb::handle self, nb::handle args, nb::handle record);

// The time limit in seconds for an adb run of `args`: the module settings ADB_TRANSFER_TIMEOUT for install,
// push and pull, ADB_TIMEOUT for everything else (read at each run, so tests can lower them).
double time_limit(nb::handle args);

// Raises AdbTimeoutError for a run of `args` that was killed at its limit of `seconds`.
[[noreturn]] void raise_timed_out(nb::handle self, nb::handle args, double seconds);

// What a completed run printed, for a log line: its stripped standard output and error joined by a blank, or
// "exit status N" when it printed nothing.
std::string run_message(nb::handle record);

// run_message of a run that ended with a non-zero status; nothing for one that succeeded.
std::optional<std::string> failure_of(nb::handle record);

// Raises AdbCommandError for a run `record` of `args` that ended with a non-zero status, in adb's own words:
// the step whose job the run was (an install, a copy) fails. Nothing for a run that succeeded.
void raise_if_failed(nb::handle self, nb::handle args, nb::handle record);

// Is this a DeviceError of orvanta.errors (the device cannot be reached, adb did not answer in time)?
bool is_device_failure(const nb::python_error& error);

// The engine's error guards. An ordinary error here is one that is no device failure: the guards that log or
// drop ordinary errors (catch_ordinary, ignore_ordinary, `if (!is_ordinary(e)) throw;`) let a device failure
// pass, as KeyboardInterrupt passes. Declared in this namespace, they stand in for binding's own in every
// engine file.
inline bool is_ordinary(const nb::python_error& error) {
    return binding::is_ordinary(error) && !is_device_failure(error);
}

template <typename Body, typename OnError>
bool catch_ordinary(Body&& body, OnError&& on_error) {
    return binding::catch_ordinary_but(is_device_failure, std::forward<Body>(body), std::forward<OnError>(on_error));
}

template <typename Body>
bool ignore_ordinary(Body&& body) {
    return device_runner::catch_ordinary(std::forward<Body>(body), [](const std::string&) {});
}

}  // namespace orvanta::device_runner
