// Text input, keys and form controls of ADBRuntime.
#include <nanobind/stl/string.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "common/quoting.hpp"
#include "runtime/device_runner/bindings.hpp"

namespace orvanta::device_runner {

using namespace nb::literals;

void remember_lookup(nb::handle self, nb::handle point) {
    ADBRuntime* engine = nb::inst_ptr<ADBRuntime>(self);
    engine->last_lookup.reset();
    if (point.is_none()) return;
    // Not a pair: nothing to remember.
    ignore_ordinary([&] {
        ADBRuntime::Point p;
        if (nb::try_cast(point[0], p.x) && nb::try_cast(point[1], p.y)) engine->last_lookup = p;
    });
}

namespace {


// Is the text about to be typed going into a password field? True when the held dump (no new dump is
// made) shows a focused password field, or a password field at the point of the last element lookup.
bool typing_into_password(Self self) {
    nb::object held = self.h.attr("_cached_xml");
    if (!nb::isinstance<nb::str>(held) || !truthy(held)) return false;
    std::shared_ptr<const UiTree> tree = self.p->parsed_or_null(held);
    if (!tree) return false;
    const std::optional<ADBRuntime::Point>& last = self.p->last_lookup;
    for (const UiNode& node : tree->nodes) {
        if (!node.password) continue;
        if (node.focused) return true;
        if (last && node.digits.count == 4 && !node.digits.huge) {
            const int64_t* v = node.digits.value;
            if ((v[0] + v[2]) / 2 == last->x && (v[1] + v[3]) / 2 == last->y) return true;
        }
    }
    return false;
}

// The texts of the `input text` runs that type `value` as it is. The input tool reads every %s as a blank: a
// blank goes as %s, and the text is cut between a '%' of its own and the 's' after it, so that each run ends
// or starts there and no %s of the text reaches the tool as one. Each run is one literal word for the shell.
std::vector<std::string> input_text_runs(std::string_view value) {
    std::vector<std::string> runs(1);
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == ' ') runs.back() += "%s";
        else runs.back() += c;
        if (c == '%' && i + 1 < value.size() && value[i + 1] == 's') runs.emplace_back();
    }
    return runs;
}

nb::object type_text(Self self, nb::object text) {
    std::string value = py::str(text);
    if (typing_into_password(self)) {
        Py_ssize_t length = PyObject_Length(nb::str(text).ptr());
        if (length < 0) throw nb::python_error();
        log::info("Typing: " + std::string(static_cast<size_t>(length), '*'));
    } else {
        log::info("Typing: " + value);
    }
    for (const std::string& run : input_text_runs(value))
        run_adb(self.h, {"shell", "input", "text", quoting::shell_quote(run)});
    // Reads see the typed text; the held dump stays for the password rule of typing that follows.
    mark_screen_changed(self.h);
    return nb::none();
}

nb::object clear_text(Self self, nb::object target_text) {
    bool has_target = truthy(target_text);
    log::info("Clearing text from target: " + (has_target ? py::str(target_text) : std::string("focused element")));
    Py_ssize_t budget = 50;
    if (has_target) {
        nb::str edit_text("EditText");
        if (!find_coordinates(self.h, target_text, edit_text).is_none()) {
            tap(self.h, target_text, nb::int_(5), edit_text);
            clock::sleep(0.15);
        }
        nb::object current = self.h.attr("get_element_text")(target_text);
        if (truthy(current)) {
            Py_ssize_t length = PyObject_Length(current.ptr());
            if (length < 0) throw nb::python_error();
            budget = std::max<Py_ssize_t>(length + 15, 30);
        }
    }
    run_adb(self.h, {"shell", "input", "keyevent", "123"});
    run_adb(self.h, {"shell", "input", "keyevent", "--meta", "4096", "29"});
    run_adb(self.h, {"shell", "input", "keyevent", "67"});
    // All deletes go to the device in one run.
    size_t count = static_cast<size_t>(std::min<Py_ssize_t>(budget, 100));
    std::vector<std::string> deletes = {"shell", "input", "keyevent"};
    deletes.insert(deletes.end(), count, "67");
    run_adb(self.h, deletes);
    mark_screen_changed(self.h);
    return nb::bool_(true);
}

nb::object hide_keyboard(Self self) {
    log::info("Hiding keyboard");
    run_adb(self.h, {"shell", "input", "keyevent", "111"});
    mark_screen_changed(self.h);
    return nb::none();
}

nb::object show_keyboard(Self self) {
    log::info("Showing keyboard");
    nb::object point = self.h.attr("find_focused_coordinates")();
    if (!point.is_none()) {
        run_adb(self.h, {"shell", "input", "tap", shell_arg(point[0]), shell_arg(point[1])});
        mark_screen_changed(self.h);
    } else {
        log::warning("No focused element found to show keyboard.");
    }
    return nb::none();
}

nb::object press_back(Self self) {
    run_adb(self.h, {"shell", "input", "keyevent", "4"});
    mark_screen_changed(self.h);
    return nb::none();
}

nb::object press_home(Self self) {
    log::info("Pressing Home button");
    run_adb(self.h, {"shell", "input", "keyevent", "3"});
    mark_screen_changed(self.h);
    return nb::none();
}

nb::object press_key(Self self, nb::object key_code) {
    log::info("Pressing key: " + py::str(key_code));
    run_adb(self.h, {"shell", "input", "keyevent", shell_arg(key_code)});
    mark_screen_changed(self.h);
    return nb::none();
}

nb::object select_option(Self self, nb::object target_text, nb::object option_text, nb::object index) {
    log::info("Interacting with dropdown: " + py::str(target_text));
    if (!tap(self.h, target_text, nb::int_(5), nb::str("Spinner"))) return nb::bool_(false);
    clock::sleep(1.5);

    if (truthy(option_text)) {
        log::info("Selecting option by text: " + py::str(option_text));
        return self.h.attr("tap")(option_text, "scroll_retry"_a = 2);
    }
    if (index.is_none()) return nb::bool_(false);

    log::info("Selecting option by index: " + py::str(index));
    // Clickable elements with a text, less the dropdown's own label (same text as the locator).
    nb::list candidates;
    for (nb::handle el : all_elements(self.h)) {
        nb::object text = el["text"];
        if (truthy(el["clickable"]) && truthy(text) && !text.equal(target_text)) candidates.append(el);
    }
    nb::int_ count(candidates.size());
    if (nb::int_(0) <= index && index < count) {
        nb::object chosen = nb::handle(candidates)[index];
        nb::object center = chosen["center"];
        nb::object x = center[0], y = center[1];
        log::info("Tapping index " + py::str(index) + ": '" + py::str(chosen["text"]) + "' at (" + py::str(x) +
                  ", " + py::str(y) + ")");
        run_adb(self.h, {"shell", "input", "tap", shell_arg(x), shell_arg(y)});
        // The chosen option closes the dropdown: the held dump, which shows it open, is no longer the screen.
        invalidate(self.h);
        return nb::bool_(true);
    }
    log::warning("Index " + py::str(index) + " out of range (found " + py::str(count) + " candidates)");
    return nb::bool_(false);
}

nb::object set_checked(Self self, nb::object target_text, nb::object should_be_checked) {
    nb::object current = self.h.attr("is_checked")(target_text);
    if (current.not_equal(should_be_checked)) {
        log::info("Changing state of '" + py::str(target_text) + "' to " + py::str(should_be_checked));
        return self.h.attr("tap")(target_text);
    }
    std::string message(1, '\'');
    message += py::str(target_text) + "' is already " + py::str(should_be_checked) + ". Skipping tap.";
    log::info(message);
    return nb::bool_(true);
}

}  // namespace

void bind_input(RuntimeClass& cls) {
    cls.def("select_option", &select_option, "target_text"_p, "option_text"_p = nb::none(), "index"_p = nb::none(),
            "Open a dropdown and pick an option by its text or by its index among the clickable texts.",
        nb::sig("def select_option(self, target_text, option_text=None, index=None) -> bool"));
    cls.def("set_checked", &set_checked, "target_text"_p, "should_be_checked"_p,
            "Tap a checkbox, radio button or switch when its checked state differs from the wanted one.",
        nb::sig("def set_checked(self, target_text, should_be_checked: bool) -> bool"));
    cls.def("clear_text", &clear_text, "target_text"_p = nb::none(),
            "Empty a field (or the focused one): cursor to the end, select all, then a run of deletes.",
        nb::sig("def clear_text(self, target_text=None) -> bool"));
    cls.def("type_text", &type_text, "text"_p, "Type text into the focused field.",
        nb::sig("def type_text(self, text) -> None"));
    cls.def("_typing_into_password", [](Self self) { return typing_into_password(self); },
            "Whether text typed now would go into a password field: the rule type_text masks its log by.",
        nb::sig("def _typing_into_password(self) -> bool"));
    cls.def("hide_keyboard", &hide_keyboard, "Hide the soft keyboard (escape key).",
        nb::sig("def hide_keyboard(self) -> None"));
    cls.def("show_keyboard", &show_keyboard, "Show the soft keyboard by tapping the focused element.",
        nb::sig("def show_keyboard(self) -> None"));
    cls.def("press_back", &press_back, "Send the back key.",
        nb::sig("def press_back(self) -> None"));
    cls.def("press_home", &press_home, "Send the home key.",
        nb::sig("def press_home(self) -> None"));
    cls.def("press_key", &press_key, "key_code"_p, "Send one key event (a key code or a key name).",
        nb::sig("def press_key(self, key_code) -> None"));
}

}  // namespace orvanta::device_runner
