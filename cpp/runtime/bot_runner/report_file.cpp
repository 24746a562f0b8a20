#include <nanobind/nanobind.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "runtime/bot_runner/runner.hpp"

namespace orvanta::agent {

using namespace nb::literals;
using binding::cleanup_and_rethrow;
using binding::try_finally;

namespace {

// File names stay well below the usual limit of 255 bytes, leaving room for ".<copy>.json" and the folder.
constexpr std::size_t kLongestStem = 150;
constexpr std::size_t kKeptStem = 100;

bool is_float(nb::handle value) { return PyFloat_Check(value.ptr()); }

bool is_finite(nb::handle value) { return py::import("math").attr("isfinite")(value).equal(nb::bool_(true)); }

// A copy of `report` in which every float that is not finite (NaN, Infinity, a server may send them) is None,
// as JSON writers in browsers do. Lists, tuples and dicts are copied (a tuple as a list, as JSON writes it);
// a container met twice is copied once, so a cycle stays a cycle and is refused by the JSON writer as before.
// Explicit stack: a report is data from outside.
nb::object finite_copy(nb::handle report) {
    std::unordered_map<PyObject*, nb::object> copies;
    std::vector<std::pair<nb::handle, nb::object>> pending;
    auto copy_of = [&](nb::handle value) -> nb::object {
        if (is_float(value)) return is_finite(value) ? nb::borrow(value) : nb::none();
        bool mapping = PyDict_Check(value.ptr());
        if (!mapping && !PyList_Check(value.ptr()) && !PyTuple_Check(value.ptr())) return nb::borrow(value);
        auto known = copies.find(value.ptr());
        if (known != copies.end()) return known->second;
        nb::object copy = mapping ? nb::object(nb::dict()) : nb::object(nb::list());
        copies.emplace(value.ptr(), copy);
        pending.emplace_back(value, copy);
        return copy;
    };
    nb::object root = copy_of(report);
    while (!pending.empty()) {
        auto [source, copy] = std::move(pending.back());
        pending.pop_back();
        if (PyDict_Check(source.ptr())) {
            for (auto [key, value] : nb::borrow<nb::dict>(source)) copy[key] = copy_of(value);
        } else {
            for (nb::handle value : source) copy.attr("append")(copy_of(value));
        }
    }
    return root;
}

// The report as indented ASCII JSON; non-finite numbers are written as null, never as the NaN or Infinity
// that no JSON reader accepts.
nb::object report_text(nb::handle report) {
    nb::object dumps = py::import("json").attr("dumps");
    try {
        return dumps(report, "indent"_a = 2, "allow_nan"_a = false);
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ValueError)) throw;
    }
    return dumps(finite_copy(report), "indent"_a = 2, "allow_nan"_a = false);
}

// The file name's stem: the test-case id, or for an id too long for a file name (a long parametrized test
// name) its first bytes and a hash of the whole id, which keeps two long ids apart.
std::string file_stem(const std::string& testcase_id) {
    if (testcase_id.size() <= kLongestStem) return testcase_id;
    std::size_t cut = kKeptStem;
    while (cut > 0 && (static_cast<unsigned char>(testcase_id[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    nb::object digest = py::import("hashlib").attr("sha256")(nb::bytes(testcase_id.data(), testcase_id.size()));
    return testcase_id.substr(0, cut) + "_" + py::str(digest.attr("hexdigest")()).substr(0, 16);
}

// What the file holds: the report, and when the file name had to be shortened, the full test-case id in it too.
nb::object file_report(nb::handle report, nb::handle testcase_id, bool shortened) {
    if (!shortened || !PyDict_Check(report.ptr()) || py::contains(report, nb::str("testCaseId")))
        return nb::borrow(report);
    nb::dict named;
    named["testCaseId"] = testcase_id;
    named.update(report);
    return named;
}

// Gives the finished temporary file its final name without ever replacing a file there: a hard link fails
// when the name is taken. Where the file system has no hard links, the name is first taken by creating an
// empty file exclusively, then the temporary file replaces that file. False when the name is taken.
bool publish(nb::handle temporary, nb::handle path, bool& links_work) {
    nb::module_ os = py::import("os");
    if (links_work) {
        try {
            os.attr("link")(temporary, path);
            os.attr("unlink")(temporary);
            return true;
        } catch (nb::python_error& error) {
            if (error.matches(PyExc_FileExistsError)) return false;
            if (!error.matches(PyExc_OSError)) throw;
            links_work = false;
        }
    }
    try {
        nb::object flags = os.attr("O_WRONLY") | os.attr("O_CREAT") | os.attr("O_EXCL");
        os.attr("close")(os.attr("open")(path, flags));
    } catch (nb::python_error& error) {
        if (error.matches(PyExc_FileExistsError)) return false;
        throw;
    }
    os.attr("replace")(temporary, path);
    return true;
}

}  // namespace

// The JSON text is made before any file is opened, so a report that cannot be written as JSON leaves no file.
// The text goes to a temporary file beside the report, which takes the report's name only once it is complete:
// a process killed while writing never leaves a partial report under a report's name. A file of the same name
// is never replaced: the report goes to "<id>.2.json", "<id>.3.json", ... instead, so no report is lost. A
// write that fails part-way removes its temporary file.
void write_report(nb::handle self, nb::handle testcase_id, nb::handle report) {
    std::string id = py::str(testcase_id);
    std::string stem = file_stem(id);
    nb::object text = report_text(file_report(report, testcase_id, stem != id));
    nb::object folder = py::import("pathlib").attr("Path")(self.attr("output_dir"));
    std::string token = py::str(py::import("uuid").attr("uuid4")().attr("hex"));
    nb::object temporary = folder.attr("__truediv__")(py::to_str(".report-" + token + ".json.tmp"));
    nb::object file = py::import("builtins").attr("open")(temporary, "x", "encoding"_a = "utf-8");
    try {
        try_finally([&] { file.attr("write")(text); }, [&] { file.attr("close")(); });
        bool links_work = true;
        nb::object path = folder.attr("__truediv__")(py::to_str(stem + ".json"));
        for (unsigned long long copy = 2; !publish(temporary, path, links_work); ++copy)
            path = folder.attr("__truediv__")(py::to_str(stem + "." + std::to_string(copy) + ".json"));
    } catch (nb::python_error&) {
        cleanup_and_rethrow([&] { temporary.attr("unlink")("missing_ok"_a = true); });
    }
}

}  // namespace orvanta::agent
