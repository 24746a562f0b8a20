// The editor's own handling of indentation, select-all, the clipboard, undo and redo. Each handler replaces
// the text widget's built-in binding for its key (it returns "break") and rebuilds the gutter after a change
// of the text. The toolkit's own refusals (no selection, empty clipboard, nothing to undo) are silent.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

const char* const kBreak = "break";

// Runs `body`; a tkinter.TclError ends it quietly (returns false), any other error propagates.
template <typename Body>
bool unless_tk_refuses(Body&& body) {
    try {
        body();
        return true;
    } catch (nb::python_error& error) {
        if (!error.matches(this_module.attr("tk").attr("TclError"))) throw;
        return false;
    }
}

nb::object editor_log(nb::handle self) { return field(self, "record_log"); }

nb::str on_tab(nb::handle self, nb::handle) {
    // With the completion list open, Tab takes the selected entry, as Return does.
    if (editor::popup_shown(self)) {
        self.attr("insert_selected_suggestion")();
        return nb::str(kBreak);
    }
    editor_log(self).attr("insert")("insert", "    ");
    self.attr("update_gutter")();
    return nb::str(kBreak);
}

// Removes one indentation step (four blanks, else one tab) from the start of the cursor's line.
nb::str on_outdent(nb::handle self, nb::handle) {
    ignore_ordinary([&] {
        nb::object log = editor_log(self);
        long long line = editor::line_of(log.attr("index")("insert"));
        nb::object text = log.attr("get")(editor::position(line, "0"), editor::position(line, "end"));
        if (truthy(text.attr("startswith")("    ")))
            log.attr("delete")(editor::position(line, "0"), editor::position(line, "4"));
        else if (truthy(text.attr("startswith")("\t")))
            log.attr("delete")(editor::position(line, "0"), editor::position(line, "1"));
        self.attr("update_gutter")();
    });
    return nb::str(kBreak);
}

nb::str on_select_all(nb::handle self, nb::handle) {
    editor_log(self).attr("tag_add")("sel", "1.0", "end-1c");
    return nb::str(kBreak);
}

nb::str on_copy(nb::handle self, nb::handle) {
    nb::object text;
    if (!unless_tk_refuses([&] { text = editor_log(self).attr("get")("sel.first", "sel.last"); })) return nb::str(kBreak);
    nb::object root = field(self, "root");
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(text);
    return nb::str(kBreak);
}

nb::str on_paste(nb::handle self, nb::handle) {
    nb::object text;
    if (!unless_tk_refuses([&] { text = field(self, "root").attr("clipboard_get")(); })) return nb::str(kBreak);
    nb::object log = editor_log(self);
    unless_tk_refuses([&] { log.attr("delete")("sel.first", "sel.last"); });  // no selection: nothing replaced
    log.attr("insert")("insert", text);
    self.attr("update_gutter")();
    return nb::str(kBreak);
}

nb::str on_cut(nb::handle self, nb::handle) {
    nb::object log = editor_log(self);
    nb::object text;
    if (!unless_tk_refuses([&] { text = log.attr("get")("sel.first", "sel.last"); })) return nb::str(kBreak);
    nb::object root = field(self, "root");
    root.attr("clipboard_clear")();
    root.attr("clipboard_append")(text);
    log.attr("delete")("sel.first", "sel.last");
    self.attr("update_gutter")();
    return nb::str(kBreak);
}

nb::str on_undo(nb::handle self, nb::handle) {
    if (unless_tk_refuses([&] { editor_log(self).attr("edit_undo")(); })) self.attr("update_gutter")();
    return nb::str(kBreak);
}

nb::str on_redo(nb::handle self, nb::handle) {
    if (unless_tk_refuses([&] { editor_log(self).attr("edit_redo")(); })) self.attr("update_gutter")();
    return nb::str(kBreak);
}

}  // namespace

void bind_editor_keys(nb::class_<VisualRecorder>& cls) {
    struct Key {
        const char* name;
        nb::str (*handler)(nb::handle, nb::handle);
        const char* signature;
    };
    static const Key keys[] = {
        {"on_tab", &on_tab, "def on_tab(self, event: object) -> str"},
        {"on_outdent", &on_outdent, "def on_outdent(self, event: object) -> str"},
        {"on_select_all", &on_select_all, "def on_select_all(self, event: object) -> str"},
        {"on_copy", &on_copy, "def on_copy(self, event: object) -> str"},
        {"on_paste", &on_paste, "def on_paste(self, event: object) -> str"},
        {"on_cut", &on_cut, "def on_cut(self, event: object) -> str"},
        {"on_undo", &on_undo, "def on_undo(self, event: object) -> str"},
        {"on_redo", &on_redo, "def on_redo(self, event: object) -> str"},
    };
    for (const Key& key : keys) cls.def(key.name, key.handler, "event"_p, nb::sig(key.signature));
}

}  // namespace orvanta::recorder
