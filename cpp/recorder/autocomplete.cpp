// Completion in the script editor: after each key release a small borderless list under the cursor offers
// method names after a dot, and otherwise statement snippets, keywords and the current screen's texts,
// descriptions and resource ids as string literals. Arrow keys move through it, Return (or Tab, or a double
// click) puts the entry in place of what was typed, Escape or a click in the editor closes it. The popup never
// takes the keyboard focus.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/string_literal.hpp"
#include "recorder/editor.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

const char* const kMobileMethods[] = {"tap(",        "fill(",       "get_text(",    "visible(",
                                      "double_tap(", "long_press(", "press_back()", "element("};
const char* const kElementMethods[] = {"tap()",      "fill(",    "get_text()", "parent()",        "child(",
                                       "children()", "sibling(", "siblings()", "get_attributes()"};
const char* const kTextMethods[] = {"strip()", "lower()",     "upper()",   "split(",
                                    "replace(", "startswith(", "endswith(", "find("};
const char* const kSnippets[] = {"mobile.tap(",        "mobile.fill(",       "mobile.get_text(",    "mobile.visible(",
                                 "mobile.double_tap(", "mobile.long_press(", "mobile.press_back()", "sibling(",
                                 "child(",             "parent()"};
const char* const kKeywords[] = {"print(", "len(", "str(", "int(", "assert", "def",
                                 "return", "import", "for", "in", "if", "else"};
// Receivers (and words anywhere on the line) that make a dot complete element methods.
const char* const kElementWords[] = {"element", "sibling", "child", "parent"};
// Navigation and modifier keys whose release leaves the popup as it is.
const char* const kIgnoredKeys[] = {"Up",        "Down",      "Return",  "Tab",    "Escape",
                                    "Control_L", "Control_R", "Shift_L", "Shift_R"};

// Group 1: the receiver (a word, or a closing parenthesis) before the last dot; group 2: the typed prefix.
const char* const kDotPattern = R"(([a-zA-Z0-9_]+|\))\.([a-zA-Z0-9_]*)$)";
// The run of word characters and quotes at the end of the line, as the trigger and the insertion read it.
const char* const kWordTrigger = R"(([a-zA-Z0-9_'"]*)$)";
const char* const kWordInsert = R"([a-zA-Z0-9_'"]*$)";

template <size_t N>
bool listed(nb::handle text, const char* const (&names)[N]) {
    for (const char* name : names)
        if (nb::str(text).equal(nb::str(name))) return true;
    return false;
}

nb::object search(const char* pattern, nb::handle text) { return py::import("re").attr("search")(pattern, text); }

// The cursor's line number and column, its index as read, and the line's text up to the cursor.
struct CursorLine {
    long long line = 0;
    long long column = 0;
    nb::object index;
    nb::object text;
};

CursorLine read_cursor_line(nb::handle log) {
    CursorLine cursor;
    cursor.index = nb::str(nb::borrow(log).attr("index")("insert"));
    nb::object parts = cursor.index.attr("split")(".");
    cursor.line = nb::cast<long long>(py::to_int(parts[nb::int_(0)]));
    cursor.column = nb::cast<long long>(py::to_int(parts[nb::int_(1)]));
    cursor.text = nb::borrow(log).attr("get")(editor::position(cursor.line, "0"), cursor.index);
    return cursor;
}

// The entries that begin with the prefix (and, for word completion, differ from it), once each, sorted by
// code point.
nb::list suggestions_from(nb::handle candidates, nb::handle prefix, bool drop_equal) {
    nb::object unique = nb::steal(PySet_New(nullptr));
    if (!unique.is_valid()) throw nb::python_error();
    for (nb::handle candidate : candidates) {
        if (!truthy(candidate.attr("startswith")(prefix))) continue;
        if (drop_equal && candidate.equal(prefix)) continue;
        if (PySet_Add(unique.ptr(), candidate.ptr()) < 0) throw nb::python_error();
    }
    return nb::borrow<nb::list>(py::import("builtins").attr("sorted")(unique));
}

template <size_t N>
nb::list pool(const char* const (&entries)[N]) {
    nb::list list;
    for (const char* entry : entries) list.append(nb::str(entry));
    return list;
}

void offer(nb::handle self, nb::list suggestions, nb::handle prefix) {
    if (nb::len(suggestions) > 0)
        self.attr("show_autocomplete_popup")(suggestions, prefix);
    else
        self.attr("hide_autocomplete_popup")();
}

void complete_after_dot(nb::handle self, nb::handle match, nb::handle line_text) {
    nb::object receiver = match.attr("group")(1);
    nb::object prefix = match.attr("group")(2);
    nb::list entries;
    bool element_chain = receiver.equal(nb::str(")")) || listed(receiver, kElementWords);
    for (const char* word : kElementWords) element_chain = element_chain || py::contains(line_text, nb::str(word));
    if (receiver.equal(nb::str("mobile")))
        entries = pool(kMobileMethods);
    else if (element_chain)
        entries = pool(kElementMethods);
    else
        entries = pool(kTextMethods);
    offer(self, suggestions_from(entries, prefix, false), prefix);
}

// A value of an element as a candidate: a string literal of it, when it is present and non-empty and, with
// a length limit, shorter than that many characters.
void add_value(nb::list candidates, nb::handle element, const char* key, long long shorter_than) {
    nb::object value = element.attr("get")(key);
    if (!truthy(value)) return;
    if (shorter_than > 0 && nb::cast<long long>(nb::int_(nb::len(value))) >= shorter_than) return;
    candidates.append(py::string_literal(value));
}

void complete_word(nb::handle self, nb::handle line_text) {
    nb::object prefix = search(kWordTrigger, line_text).attr("group")(1);
    if (!truthy(prefix)) {
        self.attr("hide_autocomplete_popup")();
        return;
    }
    nb::list candidates;
    for (nb::handle element : field(self, "elements")) {
        add_value(candidates, element, "text", 50);
        add_value(candidates, element, "content-desc", 50);
        nb::object id = element.attr("get")("resource-id");
        if (!truthy(id)) continue;
        candidates.append(py::string_literal(id));
        nb::object short_id = id.attr("split")("/")[nb::int_(-1)];
        if (truthy(short_id) && !short_id.equal(id)) candidates.append(py::string_literal(short_id));
    }
    for (const char* snippet : kSnippets) candidates.append(nb::str(snippet));
    for (const char* keyword : kKeywords) candidates.append(nb::str(keyword));
    offer(self, suggestions_from(candidates, prefix, true), prefix);
}

void on_key_release(nb::handle self, nb::handle event) {
    if (listed(event.attr("keysym"), kIgnoredKeys)) return;
    CursorLine cursor = read_cursor_line(field(self, "record_log"));
    nb::object match = search(kDotPattern, cursor.text);
    if (!match.is_none())
        complete_after_dot(self, match, cursor.text);
    else
        complete_word(self, cursor.text);
}

void on_editor_key(nb::handle self, nb::handle event) {
    self.attr("on_key_release")(event);
    editor::later(self, "10", [](nb::handle owner) { owner.attr("_update_pointer_from_cursor_if_idle")(); });
    self.attr("sync_gutter_yview")();
}

nb::object popup_of(nb::handle self) { return nb::getattr(self, "autocomplete_popup", nb::none()); }

bool window_exists(nb::handle window) {
    bool exists = false;
    ignore_ordinary([&] { exists = truthy(nb::borrow(window).attr("winfo_exists")()); });
    return exists;
}

// The popup: a borderless top-level window of the root with a list and its scrollbar. It starts withdrawn,
// so it appears only once it has been placed under the cursor.
nb::object create_popup(nb::handle self) {
    nb::object tk = this_module.attr("tk");
    nb::object popup = tk.attr("Toplevel")(field(self, "root"));
    popup.attr("withdraw")();
    popup.attr("overrideredirect")(true);
    popup.attr("configure")("bg"_a = "#FFFFFF", "bd"_a = 1, "relief"_a = "solid");
    nb::object scrollbar = tk.attr("Scrollbar")(popup, "orient"_a = "vertical");
    nb::object list = tk.attr("Listbox")(popup, "bg"_a = "#FFFFFF", "fg"_a = "#000000", "selectbackground"_a = "#005577",
                                         "selectforeground"_a = "#FFFFFF", "font"_a = nb::make_tuple("Consolas", 9),
                                         "height"_a = 6, "width"_a = 45, "bd"_a = 0,
                                         "yscrollcommand"_a = scrollbar.attr("set"),
                                         // the list's selection must not take over the X selection, which
                                         // would clear the text selected in the editor
                                         "exportselection"_a = false);
    scrollbar.attr("config")("command"_a = list.attr("yview"));
    scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y");
    list.attr("pack")("side"_a = "left", "fill"_a = "both", "expand"_a = true);
    nb::object owner = nb::borrow(self);
    list.attr("bind")("<Double-Button-1>",
                      nb::cpp_function([owner](nb::handle) { return owner.attr("insert_selected_suggestion")(); },
                                       nb::name("on_suggestion_double_click")));
    set_field(self, "autocomplete_popup", popup);
    set_field(self, "autocomplete_list", list);
    return popup;
}

void show_autocomplete_popup(nb::handle self, nb::handle suggestions, nb::handle) {
    nb::object popup = popup_of(self);
    if (popup.is_none() || !window_exists(popup)) popup = create_popup(self);
    nb::object list = field(self, "autocomplete_list");
    list.attr("delete")(0, "end");
    for (nb::handle suggestion : suggestions) list.attr("insert")("end", suggestion);
    list.attr("selection_set")(0);
    list.attr("see")(0);

    nb::object log = field(self, "record_log");
    bool placed = catch_ordinary(
        [&] {
            nb::object box = log.attr("bbox")("insert");
            if (box.is_none() || !truthy(box)) return;  // the cursor is scrolled out of view: left where it is
            nb::object x = log.attr("winfo_rootx")() + box[nb::int_(0)];
            nb::object y = log.attr("winfo_rooty")() + box[nb::int_(1)] + box[nb::int_(3)] + nb::int_(2);
            popup.attr("geometry")(nb::str("+") + nb::str(x) + nb::str("+") + nb::str(y));
            popup.attr("deiconify")();
            popup.attr("lift")();
        },
        [](const std::string&) {});
    if (!placed) self.attr("hide_autocomplete_popup")();
}

void insert_selected_suggestion(nb::handle self) {
    nb::object popup = popup_of(self);
    nb::object list = nb::getattr(self, "autocomplete_list", nb::none());
    if (popup.is_none() || list.is_none()) return;
    nb::object selected = list.attr("curselection")();
    if (!truthy(selected)) return;
    nb::object suggestion = list.attr("get")(selected[nb::int_(0)]);

    nb::object log = field(self, "record_log");
    CursorLine cursor = read_cursor_line(log);
    nb::object dot = search(kDotPattern, cursor.text);
    nb::object typed = dot.is_none() ? search(kWordInsert, cursor.text).attr("group")(0) : dot.attr("group")(2);
    long long start_column = cursor.column - static_cast<long long>(nb::len(typed));
    std::string start = editor::position(cursor.line, std::to_string(start_column).c_str());
    log.attr("delete")(start, cursor.index);
    log.attr("insert")(start, suggestion);
    self.attr("hide_autocomplete_popup")();
    log.attr("focus_set")();
}

void hide_autocomplete_popup(nb::handle self) {
    nb::object popup = popup_of(self);
    if (!popup.is_none()) ignore_ordinary([&] { popup.attr("withdraw")(); });
}

// Keys of the open popup; any other key (and every key while it is hidden) reaches the editor.
nb::object on_key_press(nb::handle self, nb::handle event) {
    if (!editor::popup_shown(self)) return nb::none();
    nb::object key = event.attr("keysym");
    auto is = [&](const char* name) { return nb::str(key).equal(nb::str(name)); };
    if (is("Return") || is("Tab")) {
        self.attr("insert_selected_suggestion")();
    } else if (is("Escape")) {
        self.attr("hide_autocomplete_popup")();
    } else if (is("Down") || is("Up")) {
        nb::object list = field(self, "autocomplete_list");
        nb::object selected = list.attr("curselection")();
        if (truthy(selected)) {
            long long rows = nb::cast<long long>(list.attr("size")());
            long long row = nb::cast<long long>(py::to_int(selected[nb::int_(0)])) + (is("Down") ? 1 : -1);
            row = ((row % rows) + rows) % rows;
            list.attr("selection_clear")(0, "end");
            list.attr("selection_set")(row);
            list.attr("see")(row);
        }
    } else {
        return nb::none();
    }
    return nb::str("break");
}

}  // namespace

bool editor::popup_shown(nb::handle self) {
    nb::object popup = popup_of(self);
    if (popup.is_none()) return false;
    bool shown = false;
    ignore_ordinary([&] {
        shown = truthy(popup.attr("winfo_exists")()) && truthy(popup.attr("winfo_viewable")());
    });
    return shown;
}

void bind_autocomplete(nb::class_<VisualRecorder>& cls) {
    cls.def("on_editor_key", &on_editor_key, "event"_p, nb::sig("def on_editor_key(self, event: object) -> None"))
        .def("on_key_release", &on_key_release, "event"_p, nb::sig("def on_key_release(self, event: object) -> None"))
        .def("on_key_press", &on_key_press, "event"_p, nb::sig("def on_key_press(self, event: object) -> str | None"))
        .def("show_autocomplete_popup", &show_autocomplete_popup, "suggestions"_p, "prefix"_p,
             nb::sig("def show_autocomplete_popup(self, suggestions: list, prefix: str) -> None"))
        .def("insert_selected_suggestion", &insert_selected_suggestion,
             nb::sig("def insert_selected_suggestion(self) -> None"))
        .def("hide_autocomplete_popup", &hide_autocomplete_popup, nb::sig("def hide_autocomplete_popup(self) -> None"));
}

}  // namespace orvanta::recorder
