// The process runner: starts a program directly (never through a shell), captures standard output and
// standard error concurrently, waits for its end and reports its exit status.
#pragma once
#include <nanobind/nanobind.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/signal_check.hpp"

namespace orvanta::process {

namespace nb = nanobind;

struct Outcome {
    int start_error = 0;   // errno when the program could not be started, else 0
    int returncode = 0;    // exit status; minus the signal number when a signal ended it
    std::string out;       // raw bytes of standard output
    std::string err;       // raw bytes of standard error
    bool interrupted = false;  // the wait was given up: the child was killed and reaped
};


// Runs argv[0] with the remaining items as its arguments until it ends; standard input is inherited.
// When `interrupted` answers true the child is killed and reaped and the outcome says `interrupted`.
// Pure C++: touches no Python object, so callers may run it with the GIL released.
Outcome run_native(const std::vector<std::string>& argv, const Interrupted& interrupted = {});


// Runs the command with the GIL released and returns
// subprocess.CompletedProcess(args, returncode, stdout, stderr), both outputs decoded as UTF-8 with
// undecodable bytes dropped and line ends made LF. `args` is kept as the record's args.
// A program that cannot be started raises OSError (FileNotFoundError, PermissionError) as Python does.
// A signal's exception (KeyboardInterrupt, or what its handler raises) ends the wait: the child is
// killed and reaped and the exception propagates.
nb::object run(nb::handle args);
nb::object run(const std::vector<std::string>& argv);

// The same with a time limit in seconds of real time (never the fake clock of a test): once it has passed,
// the child is killed and reaped and subprocess.TimeoutExpired(args, timeout) is raised, as subprocess.run
// raises it. No limit when `timeout` is empty, infinite or huge (clock::after); a NaN limit is a ValueError.
nb::object run(nb::handle args, std::optional<double> timeout);

// The record run() returns for a child's raw outputs: subprocess.CompletedProcess(args, returncode, stdout,
// stderr), both decoded as run() decodes them. A stdout that is not plain ASCII also carries its UTF-8 text
// (see stdout_utf8), so a reader that parses it need not encode the str again.
nb::object completed(nb::handle args, int returncode, std::string_view out, std::string_view err);

// The UTF-8 text (bytes, NUL-terminated) of `text` when it is the stdout of a record made by completed() and
// still its stdout; an invalid handle otherwise (then encode `text` itself).
nb::object stdout_utf8(nb::handle record, nb::handle text);

}  // namespace orvanta::process
