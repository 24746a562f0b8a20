// orvanta._common: the shared native helpers as Python functions, for the host modules and the tests.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>
#include <nanobind/stl/vector.h>

#include "common/clock.hpp"
#include "common/environment.hpp"
#include "common/gil.hpp"
#include "common/http_exchange.hpp"
#include "common/log.hpp"
#include "common/process.hpp"
#include "common/pytext.hpp"
#include "common/quoting.hpp"
#include "common/text_decode.hpp"
#include "method_repr.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;

namespace {

log::Level log_level(const std::string& name) {
    if (name == "debug") return log::Level::debug;
    if (name == "info") return log::Level::info;
    if (name == "success") return log::Level::success;
    if (name == "warning") return log::Level::warning;
    if (name == "error") return log::Level::error;
    py::raise(PyExc_ValueError, "unknown log level");
}

}  // namespace

NB_MODULE(_common, m) {
    m.doc() = "Shared native helpers of Orvanta: process runner, quoting, output decoding, logging.";

    // nanobind's report of instances still alive at exit: every module shares the one setting, and the
    // package imports this module first. A daemon thread that holds an object when the interpreter ends is
    // no leak, so the report is on only where it is asked for (the test session sets the variable).
    nb::set_leak_warnings(nb::len(env::text("ORVANTA_LEAK_WARNINGS")) > 0);

    // The gate every module's native waits pass on their way back to the GIL (common/gil.hpp): closed at exit,
    // so a daemon thread still waiting when the interpreter ends never comes back into Python.
    gil::install_exit_gate(m);

    m.def("run", [](nb::handle args, nb::handle timeout) {
        if (timeout.is_none()) return process::run(args);
        return process::run(args, nb::cast<double>(py::to_float(timeout)));
    }, "args"_a, "timeout"_a = nb::none(),
          nb::sig("def run(args: object, timeout: float | None = None) -> object"),
          "Run a program directly (no shell) to its end; returns subprocess.CompletedProcess with decoded text. "
          "With a timeout (seconds), a program still running then is killed and subprocess.TimeoutExpired "
          "raised.");
    m.def("completed", [](nb::handle args, int returncode, nb::bytes out, nb::bytes err) {
        return process::completed(args, returncode, std::string_view(out.c_str(), out.size()),
                                  std::string_view(err.c_str(), err.size()));
    }, "args"_a, "returncode"_a, "stdout"_a, "stderr"_a,
          nb::sig("def completed(args: object, returncode: int, stdout: bytes, stderr: bytes) -> subprocess.CompletedProcess[str]"),
          "The record run() returns for a child's raw outputs (stand-in runners and benchmarks use it).");
    m.def("shell_quote", &quoting::shell_quote, "argument"_a);
    m.def("windows_command_line", &quoting::windows_command_line, "arguments"_a);
    m.def("decode_output", [](nb::bytes data) {
        return py::to_str(text::decode_output(std::string_view(data.c_str(), data.size())));
    }, "data"_a);
    m.def("log", [](const std::string& level, const std::string& message) {
        log::write(log_level(level), message);
    }, "level"_a, "message"_a);
    m.def("log_enabled", [](const std::string& level) { return log::enabled(log_level(level)); }, "level"_a,
          "Whether a record of the level from the package would reach a loguru sink now.");
    m.def("http_request", [](nb::handle method, nb::handle url, nb::handle timeout, nb::kwargs options) {
        return http::request(method, url, timeout, nb::dict(options));
    }, "method"_a, "url"_a, "timeout"_a.none(), "options"_a,
          nb::sig("def http_request(method: str, url: str, timeout: float | None, **options: typing.Any) "
                  "-> typing.Any"),
          "One request through requests (options as Session.request takes them), its answer read whole; the "
          "timeout bounds the whole exchange, redirects included, and running past it raises "
          "requests.exceptions.Timeout.");
    m.def("shown_url", [](nb::handle url) { return http::shown_url(url); }, "url"_a,
          nb::sig("def shown_url(url: str) -> str"), "The URL with the password of its user part shown as ***.");
    m.def("sleep", [](double seconds) { clock::sleep(seconds); }, "seconds"_a);
    m.def("time", &clock::time);
    m.def("monotonic", &clock::monotonic);

    method_repr::install();
}
