// orvanta._common: the shared native helpers as Python functions, for the host modules and the tests.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/vector.h>

#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/log.hpp"
#include "common/process.hpp"
#include "common/pytext.hpp"
#include "common/quoting.hpp"
#include "common/text_decode.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;

NB_MODULE(_common, m) {
    m.doc() = "Shared native helpers of Orvanta: process runner, quoting, output decoding, logging.";

    // nanobind's report of instances still alive at exit: every module shares the one setting, and the
    // package imports this module first. A daemon thread that holds an object when the interpreter ends is
    // no leak, so the report is on only where it is asked for (the test session sets the variable).
    nb::set_leak_warnings(nb::len(env::text("ORVANTA_LEAK_WARNINGS")) > 0);

    m.def("run", [](nb::handle args) { return process::run(args); }, "args"_a,
          "Run a program directly (no shell) to its end; returns subprocess.CompletedProcess with decoded text.");
    m.def("shell_quote", &quoting::shell_quote, "argument"_a);
    m.def("windows_command_line", &quoting::windows_command_line, "arguments"_a);
    m.def("decode_output", [](nb::bytes data) {
        return py::to_str(text::decode_output(std::string_view(data.c_str(), data.size())));
    }, "data"_a);
    m.def("log", [](const std::string& level, const std::string& message) {
        if (level == "debug") log::debug(message);
        else if (level == "info") log::info(message);
        else if (level == "success") log::success(message);
        else if (level == "warning") log::warning(message);
        else if (level == "error") log::error(message);
        else throw nb::value_error("unknown log level");
    }, "level"_a, "message"_a);
    m.def("sleep", &clock::sleep, "seconds"_a);
    m.def("time", &clock::time);
    m.def("monotonic", &clock::monotonic);
}
