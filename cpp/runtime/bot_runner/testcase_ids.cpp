#include <nanobind/nanobind.h>

#include <atomic>
#include <string>

#include "common/clock.hpp"
#include "common/pytext.hpp"
#include "runtime/bot_runner/runner.hpp"

namespace orvanta::agent {

namespace {

// One counter for the whole process, shared by every executor, so two ids made in the same second differ.
std::atomic<unsigned long long> ids_made{0};

// The current UTC time as 14 digits, through the time module so tests can fix the clock.
std::string timestamp() {
    nb::module_ time = py::import("time");
    nb::object now = time.attr("gmtime")(clock::time());
    return py::str(time.attr("strftime")("%Y%m%d%H%M%S", now));
}

std::string unique_suffix() {
    nb::object pid = py::import("os").attr("getpid")();
    return '_' + py::str(pid) + "_" + std::to_string(++ids_made);
}

}  // namespace

nb::str live_testcase_id(nb::handle index) {
    return py::to_str("AGENT_LIVE_" + timestamp() + "_" + py::format(index, "04d") + unique_suffix());
}

// The test name's letters and digits (Unicode), every other character as "_", "_" trimmed at both ends,
// upper-cased.
nb::str batch_testcase_id(nb::handle, nb::handle testcase_name) {
    nb::object slug = py::import("re").attr("sub")(R"(\W)", "_", testcase_name);
    slug = slug.attr("strip")("_").attr("upper")();
    return py::to_str("AGENT_" + py::str(slug) + "_" + timestamp() + unique_suffix());
}

}  // namespace orvanta::agent
