// The recorded script in the editor record_log: the header written once into the empty editor, the step
// appends (rewritten to the locked screen's object while a screen is locked), the copy to the clipboard and
// the save to the record file.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/string_literal.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

void editor::one_undo_step(nb::handle log, const std::function<void()>& edit) {
    log.attr("edit_separator")();
    edit();
    log.attr("edit_separator")();
}

namespace {

// The file's content as (absolute path, SHA-256 of its bytes), read in blocks.
nb::object file_digest(nb::handle path) {
    nb::object file = py::import("builtins").attr("open")(path, "rb");
    nb::object digest = try_finally([&] { return py::import("hashlib").attr("file_digest")(file, "sha256"); },
                                    [&] { file.attr("close")(); });
    return nb::make_tuple(py::import("os.path").attr("abspath")(path), digest.attr("hexdigest")());
}

}  // namespace

bool script_file::foreign(nb::handle self, nb::handle path) {
    nb::module_ os_path = py::import("os.path");
    if (!truthy(os_path.attr("lexists")(path)) || truthy(os_path.attr("isdir")(path))) return false;
    nb::object written = nb::getattr(self, "_written_script", nb::none());
    if (written.is_none()) return true;
    bool same = false;
    ignore_ordinary([&] { same = file_digest(path).equal(written); });  // unreadable: not known to be ours
    return !same;
}

void script_file::note_written(nb::handle self, nb::handle path) {
    bool read = ignore_ordinary([&] { set_field(self, "_written_script", file_digest(path)); });
    if (!read) set_field(self, "_written_script", nb::none());  // the next save asks
}

namespace {

const char* const kDefaultPackage = "com.android.settings";
const char* const kIndent = "    ";

// The first configured device's app package; the default package when there is none or the configuration
// cannot be read.
nb::object header_package(nb::handle self) {
    nb::object package = nb::str(kDefaultPackage);
    ignore_ordinary([&] {
        nb::object devices = field(self, "mobile").attr("_executor").attr("config").attr("devices");
        if (!truthy(devices)) return;
        nb::object first = devices[nb::int_(0)];
        if (!nb::hasattr(first, "app_package")) return;
        nb::object value = first.attr("app_package");
        if (truthy(value)) package = nb::str(value);
    });
    return package;
}

void update_log_preview(nb::handle self) {
    nb::object log = field(self, "record_log");
    log.attr("config")("state"_a = "normal");
    if (truthy(log.attr("get")("1.0", "end").attr("strip")())) return;  // the editor already holds a script
    // The package is configured text: written as a string literal, so a quote in it cannot break the script.
    std::string launch = py::str(py::string_literal(header_package(self)));
    std::string header = "# Orvanta Recorded Test Script\n"
                         "def test_recorded_flow(mobile):\n"
                         "    mobile.launch_app(" + launch + ")\n";
    log.attr("insert")("end", py::to_str(header));
    // The header is where every script starts: no undo takes it away, and it is no unsaved change.
    log.attr("edit_reset")();
    log.attr("edit_modified")(false);
    self.attr("update_gutter")();
}

// While a screen is locked, a step addressed to the test's `mobile` is addressed to the screen object's
// mobile instead; the line that makes the screen object, and any other line, stays as it is.
nb::object rewrite_for_locked_screen(nb::handle self, nb::object step) {
    nb::object variable = field(self, "current_screen_variable");
    if (!truthy(field(self, "is_screen_locked")) || !truthy(variable)) return step;
    if (truthy(step.attr("startswith")(variable + nb::str(" = ")))) return step;
    if (truthy(step.attr("startswith")("mobile.")))
        return variable + nb::str(".mobile.") + step[nb::slice(nb::int_(7), nb::none(), nb::none())];
    if (py::contains(step, nb::str(" = mobile.")))
        return step.attr("replace")(" = mobile.", nb::str(" = ") + variable + nb::str(".mobile."), 1);
    return step;
}

void append_line(nb::handle self, nb::object step) {
    nb::object log = field(self, "record_log");
    log.attr("config")("state"_a = "normal");
    nb::object content = log.attr("get")("1.0", "end");
    nb::object line = step;
    if (py::contains(content, nb::str("def test_")) && !truthy(step.attr("startswith")(kIndent)) &&
        !truthy(step.attr("startswith")("def ")))
        line = nb::str(kIndent) + step;
    editor::one_undo_step(log, [&] {
        // Text typed on the last line without a line feed: the step starts a line of its own. (The content
        // always ends with the widget's own line feed: the last line holds text unless the content is that
        // line feed alone or ends with two.)
        if (!content.equal(nb::str("\n")) && !truthy(content.attr("endswith")("\n\n")))
            log.attr("insert")("end", "\n");
        log.attr("insert")("end-1c", line + nb::str("\n"));
    });
    log.attr("see")("end");
    // The step lands below the pointer: setting it again keeps its line, redraws it and shows it.
    self.attr("set_pointer")(self.attr("get_current_pointer_line")());
    self.attr("update_gutter")();
}

void append_recorded_step(nb::handle self, nb::object step) { append_line(self, rewrite_for_locked_screen(self, step)); }

void append_global_recorded_step(nb::handle self, nb::object step) { append_line(self, step); }

void copy_to_clipboard(nb::handle self) {
    nb::object root = field(self, "root");
    nb::object text = field(self, "record_log").attr("get")("1.0", "end");
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(text);
    this_module.attr("messagebox").attr("showinfo")("Success", "Recorded script copied to clipboard!");
}

// Names a line run in the Studio finds without importing them (the screen-object base of the execution
// namespace, the recorder module's imports), with the import a saved script needs for each.
struct Provided {
    const char* name;
    const char* import_line;
};
constexpr Provided kProvided[] = {
    {"os", "import os"},
    {"sys", "import sys"},
    {"tempfile", "import tempfile"},
    {"time", "import time"},
    {"Console", "from rich.console import Console"},
    {"Mobile", "from orvanta.api.mobile import Mobile"},
    {"PanelForm", "from orvanta.api.panel_form import PanelForm"},
};

// The names the script reads and the names it binds itself (imports, assignments, definitions, parameters),
// from its syntax tree. A script that does not parse counts every identifier as read and nothing as bound.
std::pair<nb::set, nb::set> names_of(nb::handle text) {
    nb::set read, bound;
    nb::module_ ast = py::import("ast");
    nb::object tree;
    bool parsed = ignore_ordinary([&] { tree = ast.attr("parse")(text); });
    if (!parsed) {
        for (nb::handle word : py::import("re").attr("findall")(R"([^\W\d]\w*)", text)) read.add(word);
        return {read, bound};
    }
    nb::object name_type = ast.attr("Name"), load = ast.attr("Load"), alias = ast.attr("alias"),
               arg = ast.attr("arg");
    nb::tuple definitions = nb::make_tuple(ast.attr("FunctionDef"), ast.attr("AsyncFunctionDef"), ast.attr("ClassDef"));
    for (nb::handle node : ast.attr("walk")(tree)) {
        if (nb::isinstance(node, name_type)) {
            (nb::isinstance(node.attr("ctx"), load) ? read : bound).add(node.attr("id"));
        } else if (nb::isinstance(node, alias)) {
            nb::object as_name = node.attr("asname");
            bound.add(as_name.is_none() ? node.attr("name").attr("split")(".")[0] : as_name);
        } else if (nb::isinstance(node, arg)) {
            bound.add(node.attr("arg"));
        } else if (PyObject_IsInstance(node.ptr(), definitions.ptr()) == 1) {
            bound.add(node.attr("name"));
        }
    }
    return {read, bound};
}

// The import lines of the Studio-provided names the script reads and does not bind itself, one a name.
std::string imports_needed(nb::handle text) {
    auto [read, bound] = names_of(text);
    std::string lines;
    for (const Provided& provided : kProvided) {
        nb::str name(provided.name);
        if (py::contains(read, name) && !py::contains(bound, name)) lines += std::string(provided.import_line) + "\n";
    }
    return lines;
}

// The script as a file: the editor's text, with the imports of what the Studio provides put at the top (after a
// leading docstring and __future__ imports, which must come first), so pytest runs it as the Studio did.
nb::object script_file_text(nb::handle text) {
    std::string imports = imports_needed(text);
    if (imports.empty()) return nb::borrow(text);
    long long after = 0;  // the line after which the imports go
    ignore_ordinary([&] {
        nb::module_ ast = py::import("ast");
        nb::object body = ast.attr("parse")(text).attr("body");
        for (nb::handle statement : body) {
            bool docstring = after == 0 && nb::isinstance(statement, ast.attr("Expr")) &&
                             nb::isinstance(statement.attr("value"), ast.attr("Constant")) &&
                             nb::isinstance<nb::str>(statement.attr("value").attr("value"));
            bool future = nb::isinstance(statement, ast.attr("ImportFrom")) &&
                          nb::str("__future__").equal(statement.attr("module"));
            if (!docstring && !future) break;
            after = nb::cast<long long>(statement.attr("end_lineno"));
        }
    });
    nb::object lines = nb::str(text).attr("splitlines")(true);
    nb::object head = lines[nb::slice(nb::int_(0), nb::int_(after), nb::none())];
    nb::object rest = lines[nb::slice(nb::int_(after), nb::none(), nb::none())];
    return nb::str("").attr("join")(head) + py::to_str(imports + "\n") + nb::str("").attr("join")(rest);
}

// Whether the user lets the save replace a file this window did not write; when not, the console says where
// the recording still is.
bool may_replace(nb::handle self, nb::handle path) {
    if (!script_file::foreign(self, path)) return true;
    nb::object answer = this_module.attr("messagebox").attr("askyesno")(
        "Replace File?",
        nb::str(path) + nb::str(" already exists and was not written by this window (an earlier recording, "
                                "or a file changed since).\n\nReplace it with the recorded script?"),
        "icon"_a = "warning", "parent"_a = field(self, "root"));
    if (truthy(answer)) return true;
    self.attr("log_to_console")(nb::str("Not saved: ") + nb::str(path) +
                                    nb::str(" is left as it was. The script stays in the editor; start the Studio "
                                            "with --output to save to another file."),
                                "is_warning"_a = true);
    return false;
}

// Scripts are UTF-8 on every system, with the platform's line endings. The text is encoded before the file
// is opened, so text that cannot be written never truncates an earlier save.
void save_recorded_file(nb::handle self) {
    nb::object path = field(self, "record_file");
    nb::object text = script_file_text(field(self, "record_log").attr("get")("1.0", "end"));
    nb::object messagebox = this_module.attr("messagebox");
    bool declined = false;
    bool saved = catch_ordinary(
        [&] {
            text.attr("encode")("utf-8");
            declined = !may_replace(self, path);
            if (declined) return;
            nb::object file = py::import("builtins").attr("open")(path, "w", "encoding"_a = "utf-8");
            try_finally([&] { file.attr("write")(text); }, [&] { file.attr("close")(); });
        },
        [&](const std::string& reason) {
            messagebox.attr("showerror")("Error", py::to_str("Failed to save file: " + reason));
        });
    if (!saved || declined) return;
    script_file::note_written(self, path);
    // What the editor shows is now on disk: no unsaved change until the next edit.
    field(self, "record_log").attr("edit_modified")(false);
    messagebox.attr("showinfo")("Saved", nb::str("Script successfully saved to:\n") + nb::str(path));
}

}  // namespace

void bind_recorded_script(nb::class_<VisualRecorder>& cls) {
    cls.def("_update_log_preview", &update_log_preview, nb::sig("def _update_log_preview(self) -> None"))
        .def("append_recorded_step", &append_recorded_step, "step"_p,
             nb::sig("def append_recorded_step(self, step: str) -> None"),
             "Appends one line of test code to the script, addressed to the locked screen's object while a screen "
             "is locked.")
        .def("append_global_recorded_step", &append_global_recorded_step, "step"_p,
             nb::sig("def append_global_recorded_step(self, step: str) -> None"),
             "Appends one line of test code to the script as it is, also while a screen is locked.")
        .def("copy_to_clipboard", &copy_to_clipboard, nb::sig("def copy_to_clipboard(self) -> None"))
        .def("save_recorded_file", &save_recorded_file, nb::sig("def save_recorded_file(self) -> None"));
}

}  // namespace orvanta::recorder
