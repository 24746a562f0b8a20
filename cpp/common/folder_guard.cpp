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

    nb::set protected_folders;
    nb::object folder = canonical(os.attr("getcwd")());
    while (true) {  // the working folder and every parent up to its root
        protected_folders.add(folder);
        nb::object parent = ospath.attr("dirname")(folder);
        if (parent.equal(folder)) break;
        folder = parent;
    }
    protected_folders.add(canonical(ospath.attr("expanduser")("~")));

    for (nb::handle candidate : {canonical(text), canonical(ospath.attr("expanduser")(text))}) {
        bool is_root = ospath.attr("dirname")(candidate).equal(candidate);
        if (is_root || protected_folders.contains(candidate)) {
            throw nb::value_error(
                py::pyformat("Refusing to delete the folder {!r} set by '{}': it is the working folder, one of "
                             "its parents, the home folder or a filesystem root.",
                             text, setting)
                    .c_str());
        }
    }
}

}  // namespace orvanta::folders
