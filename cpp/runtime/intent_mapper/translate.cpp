// The command table: each record class and the steps it becomes. Classes are tested in the table's order and
// the first one the record is an instance of decides; they are looked up from orvanta.commands.core at every
// call, so replaced or reloaded record classes are honoured.
#include <nanobind/nanobind.h>

#include <string_view>

#include "common/pytext.hpp"
#include "runtime/intent_mapper/mapper.hpp"
#include "runtime/intent_mapper/steps.hpp"

namespace orvanta::intent {

namespace {

// The command's timeout as Python's int() makes it (fractions cut toward zero); int()'s error otherwise.
nb::object timeout_seconds(nb::handle command) { return py::to_int(command.attr("timeout")); }

nb::object at_least_one(nb::object seconds) {
    nb::int_ one(1);
    return seconds < one ? nb::object(one) : seconds;
}

nb::object between_one_and_three(nb::object seconds) {
    nb::object low = at_least_one(std::move(seconds));
    nb::int_ three(3);
    return low > three ? nb::object(three) : low;
}

// A visibility check: the known target's fixed step, else verify_text on the target.
nb::object visible(nb::handle self, nb::handle target) {
    nb::object known = self.attr("_translate_known_resource_verify")(target);
    if (!known.is_none()) return known;
    return verify_text(target);
}

// A plain non-negative decimal number: digits with an optional fraction and exponent, no sign but "+", no
// "_" separators, no "nan" or "inf".
bool plain_seconds(std::string_view word) {
    std::size_t at = word.starts_with('+') ? 1 : 0;
    auto digits = [&] {
        std::size_t start = at;
        while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at;
        return at - start;
    };
    std::size_t whole = digits();
    std::size_t fraction = 0;
    if (at < word.size() && word[at] == '.') {
        ++at;
        fraction = digits();
    }
    if (whole + fraction == 0) return false;
    if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
        ++at;
        if (at < word.size() && (word[at] == '+' || word[at] == '-')) ++at;
        if (digits() == 0) return false;
    }
    return at == word.size();
}

// "sleep" alone waits one second; "sleep N" waits N cut toward zero, further words ignored. A sleep whose
// N is not a plain non-negative finite number ("sleep nan", "sleep -5", "sleep 1; reboot", "sleep 1e999"),
// and any other shell command, has no step: the runner skips it with a warning.
nb::object sleep_rule(nb::handle command_line) {
    if (!nb::isinstance<nb::str>(command_line)) return nb::none();
    nb::list words = nb::borrow<nb::list>(command_line.attr("split")());
    if (nb::len(words) == 0 || !words[0].equal(nb::str("sleep"))) return nb::none();
    if (nb::len(words) == 1) return wait(1);
    nb::str word = nb::borrow<nb::str>(words[1]);
    // Only ASCII can be plain digits; the test also keeps a lone surrogate away from the UTF-8 conversion.
    if (!word.attr("isascii")().equal(nb::bool_(true)) || !plain_seconds(py::utf8(word))) return nb::none();
    nb::object seconds = py::to_float(word);
    if (!py::import("math").attr("isfinite")(seconds).equal(nb::bool_(true))) return nb::none();
    return wait(py::to_int(seconds));
}

// The key in text form, lower-cased: back (4) and home (3) have steps, no other key does.
nb::object key_rule(nb::handle key) {
    nb::object name = nb::str(key).attr("lower")();
    if (name.equal(nb::str("back")) || name.equal(nb::str("4"))) return press_back();
    if (name.equal(nb::str("home")) || name.equal(nb::str("3"))) return press_home();
    return nb::none();
}

using Rule = nb::object (*)(nb::handle self, nb::handle command);

struct Row {
    const char* record_class;
    Rule rule;
};

const Row command_table[] = {
    {"LaunchAppCommand", [](nb::handle, nb::handle c) -> nb::object { return open_app(c.attr("package")); }},
    {"TapCommand", [](nb::handle self, nb::handle c) { return translate_tap(self, c.attr("target")); }},
    {"FillCommand",
     [](nb::handle, nb::handle c) -> nb::object {
         nb::object target = c.attr("target");
         nb::object value = c.attr("value");
         return steps(tap_text(target), type_text(value));
     }},
    {"FillFocusedCommand", [](nb::handle, nb::handle c) -> nb::object { return type_text(c.attr("value")); }},
    {"SendKeysCommand", [](nb::handle, nb::handle c) -> nb::object { return type_text(c.attr("value")); }},
    {"SwipeCommand",
     [](nb::handle, nb::handle c) -> nb::object {
         nb::object x1 = c.attr("x1"), y1 = c.attr("y1"), x2 = c.attr("x2"), y2 = c.attr("y2");
         return swipe(x1, y1, x2, y2, c.attr("duration"));
     }},
    {"VisibleCommand", [](nb::handle self, nb::handle c) { return visible(self, c.attr("target")); }},
    {"WaitElementCommand",
     [](nb::handle self, nb::handle c) -> nb::object {
         if (c.attr("condition").equal(nb::str("gone"))) return wait(between_one_and_three(timeout_seconds(c)));
         return visible(self, c.attr("target"));
     }},
    {"WaitCommand", [](nb::handle, nb::handle c) -> nb::object { return wait(at_least_one(timeout_seconds(c))); }},
    {"LoaderWaitCommand",
     [](nb::handle, nb::handle c) -> nb::object { return wait(between_one_and_three(timeout_seconds(c))); }},
    {"PageReadyCommand",
     [](nb::handle, nb::handle c) -> nb::object { return wait(between_one_and_three(timeout_seconds(c))); }},
    {"ScrollToCommand",
     [](nb::handle, nb::handle c) -> nb::object {
         bool up = c.attr("direction").equal(nb::str("up"));
         nb::object target = c.attr("target");
         nb::dict gesture = up ? swipe(500, 500, 500, 1500, 500) : swipe(500, 1500, 500, 500, 500);
         return steps(gesture, verify_text(target));
     }},
    {"ShellCommand", [](nb::handle, nb::handle c) { return sleep_rule(c.attr("command")); }},
    {"BackCommand", [](nb::handle, nb::handle) -> nb::object { return press_back(); }},
    {"HomeCommand", [](nb::handle, nb::handle) -> nb::object { return press_home(); }},
    {"PressKeyCommand", [](nb::handle, nb::handle c) { return key_rule(c.attr("key")); }},
};

bool is_instance(nb::handle value, nb::handle cls) {
    int result = PyObject_IsInstance(value.ptr(), cls.ptr());
    if (result < 0) throw nb::python_error();
    return result != 0;
}

}  // namespace

nb::object translate(nb::handle self, nb::handle command) {
    nb::module_ records = py::import("orvanta.commands.core");
    for (const Row& row : command_table) {
        if (is_instance(command, records.attr(row.record_class))) return row.rule(self, command);
    }
    return nb::none();
}

nb::list translate_flow(nb::handle self, nb::handle context) {
    nb::list flow;
    nb::object commands = context.attr("commands");
    for (nb::handle command : commands) {
        nb::object result = self.attr("translate")(command);
        if (result.is_none()) continue;
        if (nb::isinstance<nb::list>(result)) {
            for (nb::handle step : result) flow.append(step);
        } else {
            flow.append(result);
        }
    }
    return flow;
}

}  // namespace orvanta::intent
