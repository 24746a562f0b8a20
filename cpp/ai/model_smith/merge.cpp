// The merge of the latest generation into the project: each file the manifest lists, read from its reviewed
// copy, written into the project at its project-relative path. Nothing is read or written through a symbolic
// link, every destination lies inside the project and in one of the folders generated files belong in, and
// every path is checked and every file read before anything is written.
#include <nanobind/stl/string.h>

#include <cerrno>
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "smith.hpp"

using namespace nanobind::literals;

namespace orvanta::smith {

namespace {

using binding::truthy;

nb::object join(nb::handle base, nb::handle name) { return base.attr("joinpath")(name); }

nb::object stat_module() { return py::import("stat"); }

// os.lstat(path), or None when nothing is there (or a file stands where a folder would be).
nb::object lstat_or_none(nb::handle path) {
    try {
        return py::import("os").attr("lstat")(path);
    } catch (nb::python_error& error) {
        if (error.matches(PyExc_FileNotFoundError) || error.matches(PyExc_NotADirectoryError)) return nb::none();
        throw;
    }
}

bool is_link(nb::handle status) { return truthy(stat_module().attr("S_ISLNK")(status.attr("st_mode"))); }

bool is_folder(nb::handle status) { return truthy(stat_module().attr("S_ISDIR")(status.attr("st_mode"))); }

[[noreturn]] void refuse_link(const std::string& refusal, nb::handle path) {
    py::raise(PyExc_ValueError, refusal + " a symbolic link: " + py::str(path));
}

// Whether base/relative exists, looked at one part at a time without following links; a link on the way is
// refused with `refusal` ("Refusing to merge from").
bool exists_without_links(nb::handle base, nb::handle relative, const std::string& refusal) {
    nb::object current = nb::borrow(base);
    for (nb::handle part : nb::str(relative).attr("split")("/")) {
        current = join(current, part);
        nb::object status = lstat_or_none(current);
        if (status.is_none()) return false;
        if (is_link(status)) refuse_link(refusal, current);
    }
    return true;
}

// Refuses a destination that a link leads to or through, one that would need a file as a folder, and one whose
// real path (links and mount tricks resolved) leaves the project.
void check_destination(nb::handle root, nb::handle relative) {
    nb::list parts = nb::borrow<nb::list>(nb::str(relative).attr("split")("/"));
    nb::object current = nb::borrow(root);
    for (std::size_t index = 0; index < parts.size(); ++index) {
        current = join(current, parts[index]);
        nb::object status = lstat_or_none(current);
        if (status.is_none()) break;
        if (is_link(status)) refuse_link("Refusing to merge into", current);
        const bool last = index + 1 == parts.size();
        if (!last && !is_folder(status)) py::raise_os_error(ENOTDIR, py::str(current));
        if (last && is_folder(status)) py::raise_os_error(EISDIR, py::str(current));
    }
    nb::object path = py::import("os.path");
    nb::object project = path.attr("realpath")(root);
    nb::object destination = path.attr("realpath")(join(root, relative));
    if (!path.attr("commonpath")(nb::make_tuple(project, destination)).equal(project)) {
        py::raise(PyExc_ValueError, "Refusing to merge outside the project: " + py::str(destination));
    }
}

// The flags of os.open that never follow a link at the last part, where the system has them.
nb::object no_follow(nb::object flags) {
    nb::module_ os = py::import("os");
    return nb::hasattr(os, "O_NOFOLLOW") ? nb::object(flags | os.attr("O_NOFOLLOW")) : flags;
}

// An open text file on a descriptor from os.open; the descriptor is closed when the file cannot be made.
nb::object text_file(nb::handle path, nb::object flags, const char* mode) {
    nb::module_ os = py::import("os");
    nb::object descriptor = os.attr("open")(path, no_follow(std::move(flags)), 0666);
    try {
        return os.attr("fdopen")(descriptor, mode, "encoding"_a = "utf-8");
    } catch (nb::python_error&) {
        binding::cleanup_and_rethrow([&] { os.attr("close")(descriptor); });
        throw;
    }
}

nb::object read_plain(nb::handle path) {
    nb::object file = text_file(path, py::import("os").attr("O_RDONLY"), "r");
    return binding::try_finally([&] { return file.attr("read")(); }, [&] { file.attr("close")(); });
}

void write_plain(nb::handle path, nb::handle text) {
    nb::module_ os = py::import("os");
    nb::object file = text_file(path, os.attr("O_WRONLY") | os.attr("O_CREAT") | os.attr("O_TRUNC"), "w");
    binding::try_finally([&] { file.attr("write")(text); }, [&] { file.attr("close")(); });
}

}  // namespace

nb::list merge_review_artifacts(nb::handle project_root) {
    nb::object root = project_folder(project_root);
    nb::object review_root = join(root, this_module.attr("REVIEW_DIR"));
    check_review_root(root, review_root, "merge from");

    const std::string manifest_refusal = "Refusing to read the AI review manifest through";
    nb::str internal_manifest = py::to_str(py::str(this_module.attr("INTERNAL_DIR_NAME")) + "/manifest.json");
    nb::object manifest_path = join(review_root, internal_manifest);
    if (!exists_without_links(review_root, internal_manifest, manifest_refusal)) {
        manifest_path = join(review_root, nb::str("manifest.json"));
        if (!exists_without_links(review_root, nb::str("manifest.json"), manifest_refusal)) {
            py::raise(PyExc_FileNotFoundError, "No generated AI review manifest found.");
        }
    }
    nb::object manifest = py::import("json").attr("loads")(read_plain(manifest_path));

    // Every path is checked and every file read before anything is copied: one that fails refuses the whole merge.
    nb::list held = secrets::held();
    nb::object safe_name = this_module.attr("SAFE_REVIEW_DIR_NAME");
    nb::list paths, texts;
    for (nb::handle record : manifest.attr("get")("files", nb::list())) paths.append(generated_path(record["path"], held));
    for (nb::handle path : paths) {
        // The reviewed copy the user may have edited, else the file as generated.
        nb::str reviewed = py::to_str(py::str(safe_name) + "/" + py::str(path));
        bool edited = exists_without_links(review_root, reviewed, "Refusing to merge from");
        if (!edited) exists_without_links(review_root, path, "Refusing to merge from");
        texts.append(read_plain(join(review_root, edited ? nb::object(reviewed) : nb::object(nb::borrow(path)))));
        check_destination(root, path);
    }

    nb::list merged;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        nb::object destination = join(root, paths[index]);
        destination.attr("parent").attr("mkdir")("parents"_a = true, "exist_ok"_a = true);
        check_destination(root, paths[index]);  // again, right before writing
        write_plain(destination, texts[index]);
        merged.append(nb::str(destination));
    }
    return merged;
}

}  // namespace orvanta::smith
