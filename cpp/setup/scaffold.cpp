#include "setup/scaffold.hpp"

#include <initializer_list>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/binding.hpp"
#include "common/file_replace.hpp"
#include "common/pytext.hpp"
#include "setup/documents.hpp"

namespace orvanta::setup {

using namespace nb::literals;
using binding::set_field;
using binding::truthy;
using binding::try_finally;

namespace {

nb::str lit(std::string_view text) { return py::to_str(text); }

// Outside text (paths, names, the folder as the user typed it) shown inside markup: escaped, so a folder
// named "[draft]" prints as it is instead of being read as a tag.
nb::object shown(nb::handle value) { return py::import("rich.markup").attr("escape")(nb::str(value)); }

// Prints one message through the module's console (looked up at call time, so it can be replaced).
void say(std::initializer_list<nb::handle> parts) {
    nb::list pieces;
    for (nb::handle part : parts) pieces.append(part);
    nb::object text = lit("").attr("join")(pieces);
    py::import("orvanta.setup").attr("console").attr("print")(text);
}

nb::module_ os_module() { return py::import("os"); }
nb::object os_path() { return py::import("os.path"); }

// "Anything exists there": a dangling link counts too, so nothing is ever written through one.
bool occupied(nb::handle path) { return truthy(os_path().attr("lexists")(path)); }
bool is_folder(nb::handle path) { return truthy(os_path().attr("isdir")(path)); }
nb::object join(nb::handle folder, nb::handle name) { return os_path().attr("join")(folder, name); }

void say_skipped(nb::handle name) {
    say({lit("[yellow]Skipping:[/yellow] "), shown(name), lit(" already exists. Use --overwrite to overwrite.")});
}

// A template file whose place in the project holds a folder: the folder and what it holds are the user's,
// and copying onto a folder would put the file inside it, so neither happens.
void say_folder_kept(nb::handle name) {
    say({lit("[yellow]Skipping:[/yellow] "), shown(name),
         lit(" is a folder in the project; it is not replaced by the template's file.")});
}

// Every file that takes the place of another is written as a new file and renamed over it: a symbolic link
// there is replaced, not written through, and a file with other (hard) links keeps its data for them.
void copy_file(nb::handle source, nb::handle destination) {
    nb::object shutil = py::import("shutil");
    nb::object from = py::import("builtins").attr("open")(source, "rb");
    try_finally(
        [&] {
            files::replace_with(
                destination, "b", nb::dict(), [&](nb::handle file) { shutil.attr("copyfileobj")(from, file); },
                [&](nb::handle name) { shutil.attr("copystat")(source, name); });  // permission bits and times
        },
        [&] { from.attr("close")(); });
}

// What stands at `relative` in the project and keeps a folder of the project from being written: a symbolic
// link (whatever it points to: Orvanta writes only inside the project, never through a link) or a file.
// Raises FileExistsError saying what is in the way and what to do; nothing is written before this is known.
void refuse_in_the_way(nb::handle project_path, nb::handle relative, nb::handle path) {
    if (truthy(os_path().attr("islink")(path))) {
        nb::object target = os_module().attr("readlink")(path);
        nb::object state = is_folder(path) ? lit("") : lit(", which does not lead to a folder");
        py::raise(PyExc_FileExistsError,
                  py::pyformat("{} in {} is a symbolic link (to {}{}): Orvanta writes only inside the project, never "
                               "through a link. Replace the link with a folder, or remove it, and run again. "
                               "Nothing was written.",
                               relative, project_path, target, state));
    }
    if (occupied(path) && !is_folder(path)) {
        py::raise(PyExc_FileExistsError,
                  py::pyformat("{} in {} is a file where the project's folder {} goes. Move or rename it and run "
                               "again. Nothing was written.",
                               relative, project_path, relative));
    }
}

// The template's folders land in the project's folders of the same relative path: none of those may be a
// symbolic link. A project folder that is missing (or a file, which the copy skips or replaces) ends the walk
// there: what lies below is made new.
void check_template_targets(nb::handle boilerplate, nb::handle project_path) {
    std::vector<std::pair<nb::object, nb::object>> pending;  // template folder, its relative path
    for (nb::handle name : os_module().attr("listdir")(boilerplate)) {
        nb::object from = join(boilerplate, name);
        if (is_folder(from)) pending.emplace_back(from, nb::borrow(name));
    }
    while (!pending.empty()) {
        auto [from, relative] = std::move(pending.back());
        pending.pop_back();
        nb::object to = join(project_path, relative);
        if (truthy(os_path().attr("islink")(to))) refuse_in_the_way(project_path, relative, to);
        if (!is_folder(to)) continue;
        for (nb::handle name : os_module().attr("listdir")(from)) {
            nb::object child = join(from, name);
            if (is_folder(child)) pending.emplace_back(child, join(relative, name));
        }
    }
}

// Copies the folder `source` into `destination`, merging with what is there: missing folders are made,
// files of the same relative path replaced, files only the project has kept. A file of the project that
// stands where the template has a folder is replaced only with `overwrite`. Symbolic links in the template
// are followed. Each folder made gets the permission bits and times of its source, after its contents.
void copy_tree(nb::handle source, nb::handle destination, nb::handle name, bool overwrite) {
    using Step = std::tuple<nb::object, nb::object, nb::object>;  // template folder, project folder, shown name
    std::vector<Step> pending{{nb::borrow(source), nb::borrow(destination), nb::borrow(name)}};
    std::vector<std::pair<nb::object, nb::object>> made;
    while (!pending.empty()) {
        auto [from, to, label] = std::move(pending.back());
        pending.pop_back();
        if (occupied(to) && !is_folder(to)) {
            if (!overwrite) {
                say_skipped(label);
                continue;
            }
            os_module().attr("remove")(to);
        }
        if (!is_folder(to)) {
            os_module().attr("mkdir")(to);
            made.emplace_back(from, to);
        }
        std::vector<Step> folders;
        for (nb::handle child : os_module().attr("listdir")(from)) {
            nb::object child_from = join(from, child), child_to = join(to, child);
            nb::object child_label = join(label, child);
            if (is_folder(child_from)) {
                folders.emplace_back(child_from, child_to, child_label);
            } else if (is_folder(child_to)) {
                say_folder_kept(child_label);
            } else {
                copy_file(child_from, child_to);
            }
        }
        // Taken from the back: pushed in reverse, the folders are copied in listing order.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) pending.push_back(std::move(*it));
    }
    nb::object copystat = py::import("shutil").attr("copystat");
    for (auto it = made.rbegin(); it != made.rend(); ++it) copystat(it->first, it->second);
}

void copy_boilerplate(nb::handle boilerplate, nb::handle project_path, bool overwrite) {
    say({lit("[yellow]Action:[/yellow] Copying boilerplate template from "), shown(boilerplate), lit(" to "),
         shown(project_path), lit(" ...")});
    nb::object source = nb::str(boilerplate), target = nb::str(project_path);
    for (nb::handle name : os_module().attr("listdir")(source)) {
        nb::object from = join(source, name), to = join(target, name);
        if (is_folder(from)) {
            copy_tree(from, to, name, overwrite);
            continue;
        }
        if (name.equal(lit("__init__.py")) && truthy(os_path().attr("isfile")(from)))
            continue;  // the template package's own marker, not part of a project
        if (occupied(to)) {
            if (!overwrite) {
                say_skipped(name);
                continue;
            }
            if (is_folder(to)) {
                say_folder_kept(name);
                continue;
            }
        }
        copy_file(from, to);
    }
    say({lit("[green]Boilerplate template copied successfully.[/green]")});
}

nb::dict utf8_text() {
    nb::dict options;
    options["encoding"] = "utf-8";
    return options;
}

// Writes `text` as UTF-8 in text mode (the platform's line ends) to a new file at `target`, which must not
// exist: nothing that is there is ever opened.
void write_new_text(nb::handle target, std::string_view text) {
    nb::object file = py::import("builtins").attr("open")(target, "x", "encoding"_a = "utf-8");
    try_finally([&] { file.attr("write")(lit(text)); }, [&] { file.attr("close")(); });
}

// The same in place of what stands at `target` (a file or a link): written beside it, then renamed over it.
void replace_text(nb::handle target, std::string_view text) {
    files::replace_with(target, "", utf8_text(), [&](nb::handle file) { file.attr("write")(lit(text)); });
}

nb::object path_in(nb::handle project_path, std::string_view relative) {
    nb::object path = py::import("pathlib").attr("Path")(project_path);
    return path.attr("joinpath")(lit(relative));
}

}  // namespace

// The documents besides the configuration are written once: whatever stands at their place is kept. The
// folder a document goes into (tests) must be a folder of the project, not a link out of it.
void write_document(nb::handle project_path, std::string_view relative, std::string_view text) {
    nb::object target = path_in(project_path, relative);
    nb::object folder = target.attr("parent");
    if (!folder.equal(path_in(project_path, ""))) refuse_in_the_way(project_path, folder.attr("name"), folder);
    if (occupied(target)) return;
    write_new_text(target, text);
    say({lit("[green]Created:[/green] "), lit(relative)});
}

void construct(nb::handle self) {
    nb::object os_name = py::import("platform").attr("system")();
    set_field(self, "os", os_name);
    set_field(self, "is_mac", nb::bool_(os_name.equal(lit("Darwin"))));
    set_field(self, "is_windows", nb::bool_(os_name.equal(lit("Windows"))));
}

void full_setup(nb::handle self, nb::handle args) {
    nb::object project_folder = nb::getattr(args, "project_folder", lit("."));
    bool overwrite = truthy(nb::getattr(args, "overwrite", nb::bool_(false)));
    nb::object project_path = py::import("pathlib").attr("Path")(project_folder).attr("resolve")();

    say({lit("[bold magenta]Initializing Orvanta Project at: "), shown(project_path), lit("[/bold magenta]")});

    // What stands in the way is said before anything is written.
    nb::object boilerplate = py::import("pathlib").attr("Path")(py::import("orvanta").attr("BOILERPLATE_DIR"));
    bool from_template = occupied(boilerplate);
    nb::object tests = project_path.attr("joinpath")(lit("tests"));
    if (from_template) {
        if (is_folder(project_path) && is_folder(boilerplate)) check_template_targets(boilerplate, project_path);
    } else {
        refuse_in_the_way(project_path, lit("tests"), tests);
        nb::object config = project_path.attr("joinpath")(lit("orvanta.yaml"));
        if (overwrite && is_folder(config) && !truthy(os_path().attr("islink")(config))) {
            py::raise(PyExc_IsADirectoryError,
                      py::pyformat("orvanta.yaml in {} is a folder, so --overwrite cannot replace it with the "
                                   "default configuration. Move or rename it and run again. Nothing was written.",
                                   project_path));
        }
    }

    project_path.attr("mkdir")("parents"_a = true, "exist_ok"_a = true);
    if (from_template) {
        copy_boilerplate(boilerplate, project_path, overwrite);
    } else {
        if (!occupied(tests)) {
            tests.attr("mkdir")();
            say({lit("[green]Created:[/green] "), shown(tests), lit("/")});
        }
        // Through the instance, so a subclass or a test that replaces a generator changes the scaffold too.
        self.attr("generate_default_config")(project_path, "overwrite"_a = nb::bool_(overwrite));
        for (const char* generator : {"generate_readme", "generate_pytest_ini", "generate_test_prompt",
                                      "generate_sample_test", "generate_gemini_skill", "generate_skill_guide"})
            self.attr(generator)(project_path);
    }

    say({lit("\n[bold green]Orvanta Project is now Initialized in "), shown(project_folder), lit("![/bold green]")});
    say({lit("Next steps:")});
    say({lit("1. Open [cyan]"), shown(project_path), lit("/orvanta.yaml[/cyan]")});
    say({lit("2. Set your [yellow]adb_path[/yellow] and [yellow]scrcpy_path[/yellow] manually.")});
    say({lit("3. Start automating!")});
}

void generate_default_config(nb::handle, nb::handle project_path, nb::handle overwrite) {
    nb::object target = path_in(project_path, "orvanta.yaml");
    if (occupied(target) && !truthy(overwrite)) {
        say({lit("[yellow]Skipping:[/yellow] "), shown(target), lit(" already exists. Use --overwrite if needed.")});
        return;
    }
    say({lit("[yellow]Action:[/yellow] Generating default orvanta.yaml in "), shown(project_path), lit("...")});
    if (occupied(target)) {
        replace_text(target, texts::config);
    } else {
        write_new_text(target, texts::config);
    }
    say({lit("[green]Created:[/green] "), shown(target)});
}

}  // namespace orvanta::setup
