// Path cleaning for every path that a model answer or a manifest names: the result is a relative path that
// stays inside whatever folder it is joined to, and names a Python file that pytest or git would not treat
// specially.
#include <nanobind/stl/string.h>

#include <string>

#include "common/pytext.hpp"
#include "smith.hpp"

namespace orvanta::smith {

namespace {

[[noreturn]] void refuse(nb::handle original, const char* reason) {
    std::string message = "Generated file path is not allowed: " + py::repr(original) + " (" + reason + ")";
    py::raise(PyExc_ValueError, message);
}

}  // namespace

nb::str safe_relative_path(nb::handle path) {
    nb::object text = nb::str(path).attr("replace")("\\", "/");
    text = strip(text).attr("lstrip")("/");

    nb::list kept;
    for (nb::handle segment : text.attr("split")("/")) {
        std::string part = py::utf8(segment);
        if (part.empty() || part == "." || part == "..") continue;
        kept.append(segment);
    }
    if (kept.size() == 0) {
        py::raise(PyExc_ValueError, "Generated file path is empty.");
    }

    // A drive ("C:") or stream name would leave the folder on some systems, no file name holds a NUL; a hidden
    // segment reaches
    // .git, .orvanta and the like; only Python source files are generated, and never a conftest.py,
    // which pytest would load for every test of its folder.
    for (nb::handle segment : kept) {
        std::string part = py::utf8(segment);
        if (part.find(':') != std::string::npos) refuse(path, "a segment contains ':'");
        if (part.find('\0') != std::string::npos) refuse(path, "a segment contains a NUL character");
        if (part.front() == '.') refuse(path, "a segment begins with '.'");
    }
    nb::object last = kept[kept.size() - 1];
    if (!py::utf8(last).ends_with(".py")) refuse(path, "it does not name a .py file");
    if (py::utf8(last.attr("lower")()) == "conftest.py") refuse(path, "conftest.py is not generated");

    return nb::borrow<nb::str>(nb::str("/").attr("join")(kept));
}

}  // namespace orvanta::smith
