#include <nanobind/nanobind.h>

#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "runtime/bot_runner/runner.hpp"

namespace orvanta::agent {

using namespace nb::literals;
using binding::cleanup_and_rethrow;
using binding::is_ordinary;
using binding::try_finally;

namespace {

// Opens `path` for writing only if no file of that name exists; None when one does.
nb::object open_new(nb::handle path) {
    try {
        return py::import("builtins").attr("open")(path, "x", "encoding"_a = "utf-8");
    } catch (nb::python_error& error) {
        if (error.matches(PyExc_FileExistsError)) return nb::none();
        throw;
    }
}

}  // namespace

// The JSON text is made before any file is opened, so a report that cannot be written as JSON leaves no file.
// A file of the same name is never replaced: the report goes to "<id>.2.json", "<id>.3.json", ... instead, so
// no report is lost. A write that fails part-way removes its partial file.
void write_report(nb::handle self, nb::handle testcase_id, nb::handle report) {
    nb::object text = py::import("json").attr("dumps")(report, "indent"_a = 2);
    nb::object folder = py::import("pathlib").attr("Path")(self.attr("output_dir"));
    std::string stem = py::str(testcase_id);
    nb::object path = folder.attr("__truediv__")(py::to_str(stem + ".json"));
    nb::object file = open_new(path);
    for (unsigned long long copy = 2; file.is_none(); ++copy) {
        path = folder.attr("__truediv__")(py::to_str(stem + "." + std::to_string(copy) + ".json"));
        file = open_new(path);
    }
    try {
        try_finally([&] { file.attr("write")(text); }, [&] { file.attr("close")(); });
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        cleanup_and_rethrow([&] { path.attr("unlink")("missing_ok"_a = true); });
    }
}

}  // namespace orvanta::agent
