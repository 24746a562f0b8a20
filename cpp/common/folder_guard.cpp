#include "common/folder_guard.hpp"

#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "common/pytext.hpp"

namespace orvanta::folders {

void check_removable(nb::handle path, std::string_view setting) {
    nb::module_ os = py::import("os");
    nb::object ospath = os.attr("path");
    nb::object text = os.attr("fsdecode")(path);
    if (nb::len(text) == 0) {
        throw nb::value_error(
            py::pyformat("Refusing to delete a folder given as empty text by the setting '{}'.", setting).c_str());
    }
    auto canonical = [&](nb::handle p) { return ospath.attr("normcase")(ospath.attr("realpath")(p)); };
    // Does `folder` hold `inner` (or is it `inner`)? Both canonical.
    auto holds = [&](nb::handle folder, nb::handle inner) {
        try {
            return ospath.attr("commonpath")(nb::make_tuple(folder, inner)).equal(folder);
        } catch (nb::python_error& error) {
            if (!error.matches(PyExc_ValueError)) throw;
            return false;  // on different drives
        }
    };
    nb::object working = canonical(os.attr("getcwd")());
    nb::object home = canonical(ospath.attr("expanduser")("~"));

    for (nb::handle given : {text, ospath.attr("expanduser")(text)}) {
        if (nb::cast<bool>(ospath.attr("islink")(given))) {
            throw nb::value_error(
                py::pyformat("Refusing to delete the folder {!r} set by '{}': it is a symbolic link.", text, setting)
                    .c_str());
        }
        nb::object candidate = canonical(given);
        bool is_root = ospath.attr("dirname")(candidate).equal(candidate);
        if (is_root || holds(candidate, working) || holds(candidate, home)) {
            throw nb::value_error(
                py::pyformat("Refusing to delete the folder {!r} set by '{}': it is or holds the working folder "
                             "or the home folder, or it is a filesystem root.",
                             text, setting)
                    .c_str());
        }
    }
}

}  // namespace orvanta::folders
