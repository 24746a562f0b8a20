/*
 * Refuses deletions that could take dangerous folders, and marks folders the system makes so they
 * can be emptied later. Paths are compared after realpath and normcase, and holds decides
 * containment through os.path.commonpath. check_emptiable builds on check_removable, which builds
 * on check_not_link. make_own_folder writes the marker that is_own looks for, and empty_folder
 * remakes through it so the mark comes back.
 */
#include "common/folder_guard.hpp"

#include <nanobind/stl/string.h>
#include <nanobind/stl/string_view.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"

using namespace nanobind::literals;

namespace orvanta::folders {

namespace {

nb::object ospath() { return py::import("os").attr("path"); }

// Resolves links and folds case where the platform does, so two spellings of one folder compare
// equal.
nb::object canonical(nb::handle path) { return ospath().attr("normcase")(ospath().attr("realpath")(path)); }

// Does `folder` hold `inner` (or is it `inner`)? Both canonical.
bool holds(nb::handle folder, nb::handle inner) {
    try {
        // For /a and /a/b, commonpath is /a, equal to the folder, so it holds; for /a and /ab it
        // is /, so it does not.
        return ospath().attr("commonpath")(nb::make_tuple(folder, inner)).equal(folder);
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ValueError)) throw;
        return false;  // on different drives
    }
}

// Is `path` inside (and not itself) the working folder's .orvanta, links resolved?
bool inside_data_folder(nb::handle path) {
    nb::object data = canonical(ospath().attr("join")(py::import("os").attr("getcwd")(), ".orvanta"));
    nb::object candidate = canonical(path);
    // The data folder itself does not count, only what lies below it.
    return !candidate.equal(data) && holds(data, candidate);
}

nb::object marker_of(nb::handle folder) { return ospath().attr("join")(folder, kMadeMarker); }

// Is the folder the system's own: marked as made by it, or inside the project's data folder?
bool is_own(nb::handle folder) {
    return binding::truthy(ospath().attr("isfile")(marker_of(folder))) || inside_data_folder(folder);
}

}  // namespace

void check_not_link(nb::handle path, std::string_view setting) {
    nb::object text = py::import("os").attr("fsdecode")(path);
    // Both readings are checked, as the path may later be used either way.
    for (nb::handle given : {text, ospath().attr("expanduser")(text)}) {
        if (binding::truthy(ospath().attr("islink")(given))) {
            py::raise(PyExc_ValueError, py::pyformat("Refusing to delete the folder {!r} set by '{}': it is a symbolic link.", text, setting));
        }
    }
}

void check_removable(nb::handle path, std::string_view setting) {
    nb::module_ os = py::import("os");
    nb::object text = os.attr("fsdecode")(path);
    // Empty text would resolve to the working folder, so it is refused with its own message.
    if (nb::len(text) == 0) {
        py::raise(PyExc_ValueError, py::pyformat("Refusing to delete a folder given as empty text by the setting '{}'.", setting));
    }
    check_not_link(text, setting);
    nb::object working = canonical(os.attr("getcwd")());
    nb::object home = canonical(ospath().attr("expanduser")("~"));

    for (nb::handle given : {text, ospath().attr("expanduser")(text)}) {
        nb::object candidate = canonical(given);
        // A root is its own dirname: dirname of / is /.
        bool is_root = ospath().attr("dirname")(candidate).equal(candidate);
        // Holding the working folder includes being it, since commonpath of two equal paths is
        // that path.
        if (is_root || holds(candidate, working) || holds(candidate, home)) {
            py::raise(PyExc_ValueError, py::pyformat("Refusing to delete the folder {!r} set by '{}': it is or holds the working folder "
                             "or the home folder, or it is a filesystem root.",
                             text, setting));
        }
    }
}

void check_emptiable(nb::handle path, std::string_view setting) {
    check_removable(path, setting);
    nb::object folder = py::import("os").attr("fsdecode")(path);
    if (!binding::truthy(ospath().attr("isdir")(folder))) return;
    if (nb::len(py::import("os").attr("listdir")(folder)) == 0) return;
    if (is_own(folder)) return;
    py::raise(PyExc_ValueError, py::pyformat("Refusing to empty the folder {!r} set by '{}': it holds files and was not made by Orvanta "
                     "(it has no {} file). Empty or remove it yourself, or set '{}' to a new folder.",
                     folder, setting, kMadeMarker, setting));
}

void make_own_folder(nb::handle path) {
    nb::object folder = py::import("os").attr("fsdecode")(path);
    if (binding::truthy(ospath().attr("isdir")(folder))) return;  // not made here: never claimed
    try {
        py::import("os").attr("makedirs")(folder);
    } catch (nb::python_error& error) {
        // Made by someone else meanwhile (another test process marks what it made); anything else propagates.
        if (error.matches(PyExc_FileExistsError) && binding::truthy(ospath().attr("isdir")(folder))) return;
        throw;
    }
    // Folders below the data folder need no marker, because is_own accepts them by where they are.
    if (inside_data_folder(folder)) return;
    nb::object marker = marker_of(folder);
    // An existing marker, even a dangling link, is left alone; the "x" open below would fail on
    // it.
    if (binding::truthy(ospath().attr("lexists")(marker))) return;
    nb::object file = py::import("builtins").attr("open")(marker, "x", "encoding"_a = "utf-8");
    binding::try_finally(
        [&] { file.attr("write")("Orvanta made this folder and empties it at the start of every test session.\n"); },
        [&] { file.attr("close")(); });
}

void empty_folder(nb::handle path) {
    nb::object folder = py::import("os").attr("fsdecode")(path);
    // A missing folder or one not the system's own is left untouched; check_emptiable has already
    // required a foreign folder to be empty.
    if (!binding::truthy(ospath().attr("isdir")(folder)) || !is_own(folder)) return;
    py::import("shutil").attr("rmtree")(folder);
    // rmtree removed the old marker with the folder; remaking it here writes a new one outside the
    // data folder.
    make_own_folder(folder);
}

}  // namespace orvanta::folders
