// Path cleaning for every path that a model answer or a manifest names: the result is a relative path that
// stays inside whatever folder it is joined to, and names a Python file that pytest or git would not treat
// specially.
#include <nanobind/stl/string.h>

#include <string>
#include <vector>

#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "smith.hpp"

namespace orvanta::smith {

namespace {

// The refusal names the path with every secret masked, so the message can be shown and logged.
[[noreturn]] void refuse(nb::handle original, const std::string& reason, nb::handle held) {
    nb::str shown = secrets::mask(nb::repr(original), held);
    py::raise(PyExc_ValueError, "Generated file path is not allowed: " + py::str(shown) + " (" + reason + ")");
}

}  // namespace

std::string generated_folders_text() {
    std::vector<std::string> names;
    for (nb::handle folder : this_module.attr("GENERATED_FOLDERS")) names.push_back(py::str(folder) + "/");
    std::string text;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (index > 0) text += index + 1 == names.size() ? " or " : ", ";
        text += names[index];
    }
    return text;
}

bool in_generated_folder(nb::handle cleaned) {
    nb::object first = nb::str(cleaned).attr("split")("/")[0];
    return py::contains(this_module.attr("GENERATED_FOLDERS"), first);
}

nb::str generated_path(nb::handle path, nb::handle held) {
    nb::str cleaned = clean_relative_path(path, held);
    if (!in_generated_folder(cleaned)) refuse(path, "generated files belong under " + generated_folders_text(), held);
    return cleaned;
}

nb::str safe_relative_path(nb::handle path) { return clean_relative_path(path, secrets::held()); }

nb::str clean_relative_path(nb::handle path, nb::handle held) {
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
        if (part.find(':') != std::string::npos) refuse(path, "a segment contains ':'", held);
        if (part.find('\0') != std::string::npos) refuse(path, "a segment contains a NUL character", held);
        if (part.front() == '.') refuse(path, "a segment begins with '.'", held);
    }
    nb::object last = kept[kept.size() - 1];
    if (!py::utf8(last).ends_with(".py")) refuse(path, "it does not name a .py file", held);
    if (py::utf8(last.attr("lower")()) == "conftest.py") refuse(path, "conftest.py is not generated", held);

    // A file named with a key or token would show it in every listing, message and manifest.
    nb::str cleaned = nb::borrow<nb::str>(nb::str("/").attr("join")(kept));
    if (!secrets::mask(cleaned, held).equal(cleaned)) refuse(path, "it holds a secret", held);
    return cleaned;
}

}  // namespace orvanta::smith
