// The screen context: recorded steps tied to a screen-object class of the activity the phone shows. Naming
// (activity -> class, class -> variable, activity -> SCREEN_IDENTIFIER), the class text and instance line
// written into the script, locking and unlocking, and the automatic detection that locks after each render.
//
// Names written into the script are valid Python: a class or variable name that the naming rules would make
// invalid (a character outside identifiers, a leading digit) is mended, and the identifier is a string literal.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"
#include "recorder/editor.hpp"
#include "recorder/screen_context.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// Python's own `str.isidentifier` decides, so the rule is the language's, including for names with
// letters beyond ASCII.
bool is_identifier(nb::handle name) { return truthy(name.attr("isidentifier")()); }

// Characters that cannot stand in a Python name become "_".
nb::str identifier_characters(nb::handle name) {
    // Each character is tested behind a leading "_", so a digit, which a name may hold but not
    // begin with, is kept. For example "9Lo-gin" gives "9Lo_gin".
    nb::list kept;
    for (nb::handle character : name) {
        nb::str probe = concat({text("_"), character});
        kept.append(is_identifier(probe) ? nb::str(character) : nb::str("_"));
    }
    return nb::borrow<nb::str>(nb::str("").attr("join")(kept));
}

}  // namespace

// Takes the part after the last dot, drops an "Activity" suffix, appends "Screen" and mends the
// characters. For example "com.app.ui.LoginActivity" gives "Login", then "LoginScreen".
nb::str screen_class_name(nb::handle activity) {
    nb::object last = nb::str(activity).attr("rsplit")(".", 1)[-1];
    // The -8 is the length of "Activity". A bare "Activity" leaves "", which gives "Screen".
    if (truthy(last.attr("endswith")("Activity"))) last = last[nb::slice(nb::none(), nb::int_(-8), nb::none())];
    nb::str name = identifier_characters(concat({last, text("Screen")}));
    // Only a leading digit can still fail here, since every other character was mended. For
    // example "2faActivity" gives "2faScreen", then "_2faScreen".
    return is_identifier(name) ? name : concat({text("_"), name});
}

// An empty class name, or one that yields no words, gives "screen".
nb::str screen_variable_name(nb::handle class_name) {
    nb::str name = nb::str(class_name);
    if (!truthy(name)) return nb::str("screen");
    nb::object rest = name;
    // The -6 is the length of "Screen".
    if (truthy(name.attr("endswith")("Screen"))) rest = name[nb::slice(nb::none(), nb::int_(-6), nb::none())];
    // A word is either a run of capitals followed by a capitalised word or the end (an acronym),
    // or an optional capital with lowercase letters and digits. "UserLogin" gives ["User",
    // "Login"], and "HTTPProxy" gives ["HTTP", "Proxy"]. Underscores match neither, so they are
    // dropped.
    nb::object words = py::import("re").attr("findall")("[A-Z]+(?=[A-Z][a-z]|$)|[A-Z]?[a-z0-9]+", rest);
    if (!truthy(words)) return nb::str("screen");
    nb::list pieces;
    pieces.append(words[0].attr("lower")());
    // The first word is lowercased and the rest title-cased. So "UserLoginScreen" gives
    // "userLoginScreen", and "HTTPProxyScreen" gives "httpProxyScreen".
    for (size_t i = 1; i < nb::len(words); ++i) pieces.append(words[i].attr("title")());
    pieces.append("Screen");
    nb::str variable = nb::borrow<nb::str>(nb::str("").attr("join")(pieces));
    // A leading digit survives the regex: "_2faScreen" gives words ["2fa"], then "2faScreen", then
    // "screen_2faScreen".
    return is_identifier(variable) ? variable : concat({text("screen_"), variable});
}

// Writes the activity relative to its package when the package prefixes it. For example activity
// "com.app.ui.Login" with package "com.app" gives ".ui.Login". With an empty or non-matching
// package the full name is kept.
nb::str screen_identifier(nb::handle activity, nb::handle package) {
    nb::str name = nb::str(activity);
    if (!truthy(package) || !truthy(name.attr("startswith")(package))) return name;
    nb::object rest = name[nb::slice(nb::int_(nb::len(package)), nb::none(), nb::none())];
    // A remainder not starting with "." gets one prepended, so the identifier always reads as
    // relative.
    return truthy(rest.attr("startswith")(".")) ? nb::borrow<nb::str>(rest) : concat({text("."), rest});
}

// The identifier goes through `literal`, so it is written as a string literal. The trailing blank
// line separates the class from whatever follows it at the top of the log.
nb::str screen_class_text(nb::handle class_name, nb::handle screen_id) {
    return concat({text("class "), class_name, text("(PanelForm):\n    # Activity used to identify this screen.\n"
                                                    "    SCREEN_IDENTIFIER = "),
                   literal(screen_id), text("\n\n")});
}

nb::str screen_instance_line(nb::handle variable, nb::handle class_name) {
    return concat({variable, text(" = "), class_name, text("(mobile)")});
}

void lock_screen(nb::handle self, const Screen& screen, bool from_popup) {
    nb::object log = field(self, "record_log");
    // The log is made editable first; inserts and appends below depend on it.
    log.attr("config")("state"_a = "normal");
    nb::object defined = field(self, "defined_screen_classes");
    // The class text is inserted at the very top only once per class name. It goes in as a single
    // undo step, and `defined_screen_classes` remembers it.
    if (!py::contains(defined, screen.class_name)) {
        editor::one_undo_step(log, [&] {
            log.attr("insert")("1.0", screen_class_text(screen.class_name, screen.screen_id));
        });
        defined.attr("add")(screen.class_name);
    }
    auto set_lock = [&] {
        set_field(self, "is_screen_locked", nb::bool_(true));
        set_field(self, "locked_screen_activity", screen.activity);
        set_field(self, "locked_screen_class", screen.class_name);
        set_field(self, "current_screen_variable", screen.variable);
    };
    // From the popup the lock fields are set before the instance line is appended. From
    // auto-detection they are set only after it, so `append_recorded_step` still sees the previous
    // lock state.
    if (from_popup) set_lock();
    nb::str instance = screen_instance_line(screen.variable, screen.class_name);
    // This is a substring test on the whole log text, so the instance line is not appended again
    // if it already appears anywhere.
    if (!py::contains(log.attr("get")("1.0", "end"), instance)) self.attr("append_recorded_step")(instance);
    if (!from_popup) set_lock();
    field(self, "lbl_locked_screen")
        .attr("config")("text"_a = concat({text("🔒 Screen: "), screen.class_name, text(" ("), screen.variable, text(")")}),
                        "fg"_a = "#55FF55");
    field(self, "btn_unlock_screen").attr("config")("state"_a = "normal");
    nb::str message = from_popup ? concat({text("Locked Context to Screen: "), screen.class_name,
                                           text("\nScreen variable: "), screen.variable, text("\n")})
                                 : concat({text("[Auto-Detect] Locked → "), screen.class_name, text(" ("),
                                           screen.variable, text(")\n")});
    self.attr("log_to_console")(message);
}

namespace {

// Clears only the lock state and its label and button. The class text and `defined_screen_classes`
// stay as they are.
void unlock_screen(nb::handle self) {
    set_field(self, "is_screen_locked", nb::bool_(false));
    set_field(self, "locked_screen_activity", nb::str(""));
    set_field(self, "locked_screen_class", nb::str(""));
    set_field(self, "current_screen_variable", nb::str(""));
    field(self, "lbl_locked_screen").attr("config")("text"_a = "🔓 Screen: None (Global mobile mode)", "fg"_a = "#888888");
    field(self, "btn_unlock_screen").attr("config")("state"_a = "disabled");
    self.attr("log_to_console")("Unlocked Screen Context. Actions are now global.\n");
}

void toggle_auto_screen_detect(nb::handle self) {
    bool on = !truthy(field(self, "auto_screen_detect"));
    set_field(self, "auto_screen_detect", nb::bool_(on));
    field(self, "_auto_detect_btn_var").attr("set")(on ? "🤖 Auto-Detect: ON" : "🤖 Auto-Detect: OFF");
    field(self, "btn_auto_detect_screen")
        .attr("config")("bg"_a = on ? "#14532D" : "#2D3748", "fg"_a = on ? "#4ADE80" : "#94A3B8",
                        "activebackground"_a = on ? "#166534" : "#1E293B", "activeforeground"_a = "#FFFFFF");
    self.attr("log_to_console")(
        on ? "Auto-Detect Screen: ON — screen class will be created and locked automatically on each Refresh.\n"
           : "Auto-Detect Screen: OFF — manual Lock / Unlock mode restored.\n");
    // Switching on starts a detection immediately rather than waiting for the next refresh.
    if (on) self.attr("_auto_detect_and_lock_screen")();
}

// Detection is off, or the context is already locked to this activity: nothing to do.
bool nothing_to_lock(nb::handle self, nb::handle activity) {
    if (!truthy(field(self, "auto_screen_detect"))) return true;
    // The lock is skipped only when it already holds this exact activity. A lock on another
    // activity is replaced.
    return truthy(field(self, "is_screen_locked")) && nb::str(activity).equal(field(self, "locked_screen_activity"));
}

void detect(nb::handle self) {
    catch_ordinary(
        [&] {
            // This runs on the worker thread. A falsy result, a missing key or a None value each
            // yield "".
            nb::object info = field(self, "mobile").attr("_executor").attr("adb").attr("get_current_app_info")();
            auto entry = [&](const char* key) -> nb::object {
                if (!truthy(info)) return nb::str("");
                nb::object value = info.attr("get")(key, "");
                return value.is_none() ? nb::str("") : nb::str(value);
            };
            nb::object activity = entry("activity"), package = entry("package");
            // An empty or "unknown" activity ends detection silently, with no log message.
            if (!truthy(activity) || nb::str("unknown").equal(activity)) return;
            if (nothing_to_lock(self, activity)) return;
            Screen screen;
            screen.activity = activity;
            screen.class_name = screen_class_name(activity);
            screen.variable = nb::str(self.attr("_screen_class_to_variable")(screen.class_name));
            screen.screen_id = screen_identifier(activity, package);
            nb::object owner = nb::borrow(self);
            // Widget and log changes are handed to the Tk main loop through `after(0, ...)` rather
            // than made from this thread.
            field(self, "root").attr("after")(0, nb::cpp_function(
                                                     [owner, screen]() {
                                                         // The check is repeated on the main loop because the
                                                         // lock or the detection setting may have changed
                                                         // since scheduling.
                                                         if (nothing_to_lock(owner, screen.activity)) return;
                                                         lock_screen(owner, screen, false);
                                                     },
                                                     nb::name("auto_lock_screen")));
        },
        [&](const std::string& reason) {
            // The failure message is also posted through `after`. An error while scheduling it is
            // ignored.
            nb::object owner = nb::borrow(self);
            nb::str message = py::to_str("[Auto-Detect] Could not detect screen: " + reason + "\n");
            ignore_ordinary([&] {
                field(self, "root").attr("after")(
                    0, nb::cpp_function([owner, message]() { owner.attr("log_to_console")(message); },
                                        nb::name("auto_detect_failed")));
            });
        });
}

void auto_detect_and_lock_screen(nb::handle self) {
    // The worker holds its own reference to the recorder, which it passes to `detect` on the other
    // thread.
    nb::object owner = nb::borrow(self);
    nb::object worker = nb::cpp_function([owner]() { detect(owner); }, nb::name("screen_detection"));
    start_worker(self, worker);
}

}  // namespace

void bind_screen_context(nb::class_<VisualRecorder>& cls) {
    cls.def(
        "_screen_class_to_variable", [](nb::handle, nb::handle class_name) { return screen_variable_name(class_name); },
        "class_name"_p, nb::sig("def _screen_class_to_variable(self, class_name: str) -> str"),
        "The instance variable for a screen class: UserLoginScreen gives userLoginScreen.");
    def_action(cls, "unlock_screen", &unlock_screen, "Returns the recording to the global mobile object.");
    def_action(cls, "_toggle_auto_screen_detect", &toggle_auto_screen_detect,
               "Switches automatic screen detection on or off; switched on, it detects the screen at once.");
    def_action(cls, "_auto_detect_and_lock_screen", &auto_detect_and_lock_screen,
               "Reads the phone's foreground activity on a worker thread and locks the context to it.");
}

}  // namespace orvanta::recorder::actions
