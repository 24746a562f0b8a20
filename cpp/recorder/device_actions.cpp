// Device-wide actions that need no selected element: the swipe pad and its swipes, the device keys, scrolling
// to a text, the screenshot step, starting and closing an app, and setting the GPS position. Each hands one
// Mobile call to the runner and records its line (a refused press records nothing).
#include <cmath>
#include <string>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/pytext.hpp"
#include "recorder/actions.hpp"

namespace orvanta::recorder::actions {

using namespace orvanta::binding;
using namespace nb::literals;

// Each run of characters other than letters, digits, underscore, dot and hyphen becomes one
// underscore, then leading and trailing dots and underscores are stripped. For example, "my shot!"
// becomes "my_shot_" and then "my_shot". The result can be empty, as "!!!" gives "_" and then "",
// so callers must check it.
nb::str safe_stem(nb::handle text) {
    nb::object replaced = py::import("re").attr("sub")("[^A-Za-z0-9_.-]+", "_", text);
    return nb::borrow<nb::str>(replaced.attr("strip")("._"));
}

// A text whose conversion gives infinity or NaN is refused with a ValueError that names the text
// as typed, so no such value reaches a device call or a recorded line.
double finite_number(nb::handle text) {
    nb::object number = py::to_float(text);
    double value = nb::cast<double>(number);
    if (!std::isfinite(value)) {
        py::raise(PyExc_ValueError, "not a finite number: " + py::repr(text));
    }
    return value;
}

// The clock's current time truncated to whole seconds, as decimal text; it makes the default
// screenshot name unique per second.
nb::str unix_seconds() { return py::to_str(std::to_string(static_cast<long long>(clock::time()))); }

namespace {

// The duration in milliseconds of every pad swipe; it is passed as the fifth swipe argument and
// appears in the recorded line.
constexpr int kPadSwipeMs = 280;

// A device function that makes one queued Mobile call with `args` and runs the queue.
nb::object mobile_call(nb::handle self, const char* operation, nb::tuple args = nb::tuple()) {
    // The lambda keeps the operation name and the argument tuple by value; the names passed in are
    // string literals, so the pointer stays valid when the device function runs later.
    return device_function(self, [operation, args](nb::handle mobile) {
        mobile.attr(operation)(*args).attr("execute")();
    });
}

// The value's repr, so the recorded line shows the number as Python prints it: 37.7749 stays
// 37.7749, and -122 parsed as a float is written -122.0.
nb::str number(nb::handle value) { return nb::str(py::repr(value).c_str()); }

// The screen size from the latest screenshot; 1080 by 1920 when there is none or it cannot be read.
std::pair<long long, long long> screen_size(nb::handle self) {
    long long width = 1080, height = 1920;
    nb::object path = field(self, "screenshot_path");
    if (!truthy(py::import("os.path").attr("exists")(path))) return {width, height};
    // An image that cannot be opened or read keeps the default size instead of failing the swipe.
    // The image is closed even when reading its size fails.
    ignore_ordinary([&] {
        nb::object image = py::import("PIL.Image").attr("open")(path);
        try_finally(
            [&] {
                nb::object size = image.attr("size");
                width = nb::cast<long long>(size[0]);
                height = nb::cast<long long>(size[1]);
            },
            [&] { image.attr("close")(); });
    });
    return {width, height};
}

nb::object remote_swipe_coordinates(nb::handle self, nb::handle direction) {
    auto [width, height] = screen_size(self);
    // Each share is truncated toward zero. On 1080 by 1920 this gives x = 270, 540 and 810, and y
    // = 614 (from 614.4), 960 and 1382 (from 1382.4). An "up" swipe therefore runs from (540,
    // 1382) to (540, 614), so the finger moves upward.
    auto at = [](double share, long long size) { return static_cast<long long>(share * static_cast<double>(size)); };
    long long left = at(0.25, width), centre_x = at(0.5, width), right = at(0.75, width);
    long long top = at(0.32, height), centre_y = at(0.5, height), bottom = at(0.72, height);
    // A direction that is not a string is read as an empty name, so it reaches the ValueError
    // below like any unknown word.
    std::string name = nb::isinstance<nb::str>(direction) ? py::str(direction) : std::string();
    if (name == "up") return nb::make_tuple(centre_x, bottom, centre_x, top);
    if (name == "down") return nb::make_tuple(centre_x, top, centre_x, bottom);
    if (name == "left") return nb::make_tuple(right, centre_y, left, centre_y);
    if (name == "right") return nb::make_tuple(left, centre_y, right, centre_y);
    py::raise(PyExc_ValueError, "Unsupported remote swipe direction: " + py::str(direction));
}

void action_remote_swipe(nb::handle self, nb::handle direction) {
    // The coordinates are looked up through the Python attribute, so an override of
    // _get_remote_swipe_coordinates on the object is the one used.
    nb::object points = self.attr("_get_remote_swipe_coordinates")(direction);
    nb::tuple args = nb::make_tuple(points[0], points[1], points[2], points[3], kPadSwipeMs);
    nb::list pieces;
    // The recorded line repeats the exact arguments run, for example "mobile.swipe(540, 1382, 540,
    // 614, 280)".
    for (nb::handle value : args) pieces.append(nb::str(value));
    nb::str line = concat({text("mobile.swipe("), nb::str(", ").attr("join")(pieces), text(")")});
    run_and_record(self, mobile_call(self, "swipe", args), line);
}

void on_remote_pad_action(nb::handle self, nb::handle action) {
    // Only "get_screen" and "unlock" are centre commands. Every other value is taken as a swipe
    // direction, and an unknown word ends in the ValueError from the coordinates.
    if (nb::str("get_screen").equal(action)) {
        self.attr("action_get_screen")();
    } else if (nb::str("unlock").equal(action)) {
        self.attr("unlock_screen")();
    } else {
        self.attr("action_remote_swipe")(action);
    }
}

void action_back(nb::handle self) { run_and_record(self, mobile_call(self, "press_back"), text("mobile.press_back()")); }

void action_enter(nb::handle self) {
    run_and_record(self, mobile_call(self, "press_key", nb::make_tuple("Enter")), text("mobile.press_key(\"Enter\")"));
}

void action_open_notifications(nb::handle self) {
    run_and_record(self, mobile_call(self, "open_notifications"), text("mobile.open_notifications()"));
}

void action_hide_keyboard(nb::handle self) {
    run_and_record(self, mobile_call(self, "hide_keyboard"), text("mobile.hide_keyboard()"));
}

void action_scroll_to_text(nb::handle self) {
    nb::object answer = ask_string(self, "Scroll to Text", "Enter text to scroll to:", nb::none());
    // A cancelled dialog (None) and an empty answer both do nothing and record nothing.
    if (answer.is_none() || !truthy(answer)) return;
    run_and_record(self, mobile_call(self, "scroll_to_text", nb::make_tuple(answer)),
                   concat({text("mobile.scroll_to_text("), literal(answer), text(")")}));
}

// The Mobile has no swipe_up: this is the pad's upward swipe, performed and recorded as such.
void action_swipe_up(nb::handle self) { self.attr("action_remote_swipe")("up"); }

void action_take_screenshot_path(nb::handle self) {
    // The proposal shown in the dialog, and the name used whenever the typed one leaves nothing
    // usable.
    nb::str fallback = concat({text("screen_"), unix_seconds()});
    nb::object answer = ask_string(self, "Screenshot Path", "Screenshot name:", fallback);
    if (answer.is_none()) return;
    nb::object name = answer.attr("strip")();
    // A blank answer, or one that safe_stem empties (such as "!!!"), falls back to the timestamped
    // name, so the file never gets an empty stem.
    if (!truthy(name)) name = fallback;
    name = safe_stem(name);
    if (!truthy(name)) name = fallback;
    nb::str path_line = concat({text("screenshot_path = r\".orvanta/screenshots/"), name, text(".png\"")});
    nb::str call_line = concat({text("mobile.screenshot("), literal(name), text(")")});
    // Both lines are recorded only when the run was accepted: a refused press leaves the script
    // unchanged. The path assignment is recorded before the call.
    if (!run_or_say_busy(self, mobile_call(self, "screenshot", nb::make_tuple(name)))) return;
    record(self, path_line);
    record(self, call_line);
}

// Three sources in order: the first configured device's app_package, then the foreground app, then
// com.android.settings. A failure in either lookup only moves on to the next source.
nb::object default_app_package(nb::handle self) {
    nb::object executor = nb::none(), found = nb::none();
    ignore_ordinary([&] {
        executor = field(self, "mobile").attr("_executor");
        nb::object devices = executor.attr("config").attr("devices");
        // With no configured devices there is no first entry to read, so the foreground app is
        // asked instead.
        if (!truthy(devices)) return;
        nb::object package = nb::getattr(devices[0], "app_package", nb::none());
        if (truthy(package)) found = package;
    });
    if (!found.is_none()) return found;
    ignore_ordinary([&] {
        nb::object info = field(self, "mobile").attr("_executor").attr("adb").attr("get_current_app_info")();
        nb::object package = info.attr("get")("package");
        // A foreground package reported as "unknown" is not proposed.
        if (truthy(package) && !nb::str("unknown").equal(package)) found = package;
    });
    if (!found.is_none()) return found;
    return nb::str("com.android.settings");
}

// Select App and Kill App: a package asked for, one Mobile call, one global step.
void app_action(nb::handle self, const char* title, const char* prompt, const char* operation) {
    // The proposal comes through the Python attribute, so an override of _get_default_app_package
    // is honoured.
    nb::object proposal = self.attr("_get_default_app_package")();
    nb::object answer = ask_string(self, title, prompt, proposal);
    if (answer.is_none()) return;
    nb::object package = answer.attr("strip")();
    // A package that is blank after stripping does nothing; cancelling the dialog returns above.
    if (!truthy(package)) return;
    nb::str line = concat({text("mobile."), text(operation), text("("), literal(package), text(")")});
    // Unlike the other actions, the line goes through append_global_recorded_step instead of
    // record, and only after an accepted run.
    if (run_or_say_busy(self, mobile_call(self, operation, nb::make_tuple(package))))
        self.attr("append_global_recorded_step")(line);
}

void action_select_app(nb::handle self) {
    app_action(self, "Select App", "Enter Android package name:", "launch_app");
}

void action_kill_app(nb::handle self) {
    app_action(self, "Kill App", "Enter Android package name to force stop:", "close_app");
}

// A coordinate outside -limit..limit is no place on earth: refused before anything runs or is recorded.
void check_range(const char* name, nb::handle value, double limit) {
    // The bounds are inclusive: latitude 90 and -90 pass, while 91 is refused with "latitude must
    // be between -90 and 90, got 91.0".
    double number = nb::cast<double>(value);
    if (number < -limit || number > limit)
        py::raise(PyExc_ValueError, std::string(name) + " must be between " + py::str(nb::int_(-limit)) + " and " +
                                        py::str(nb::int_(limit)) + ", got " + py::repr(value));
}

void action_location(nb::handle self) {
    nb::object answer = ask_string(self, "Set Location",
                                   "Enter coordinates as 'latitude, longitude'\n(e.g., 37.7749, -122.4194):", nb::none());
    if (answer.is_none() || !truthy(answer)) return;
    catch_ordinary(
        [&] {
            nb::list numbers;
            // The text is split at every comma, and each part must convert before the count is
            // checked. So "1, 2, x" fails on "x", while "1, 2, 3" and "1" fail on the count.
            for (nb::handle part : answer.attr("split")(",")) numbers.append(finite_number(part.attr("strip")()));
            if (numbers.size() != 2) {
                py::raise(PyExc_ValueError, "Must have exactly 2 parts: latitude and longitude");
            }
            check_range("latitude", numbers[0], 90);
            check_range("longitude", numbers[1], 180);
            // The arguments run and the numbers recorded are the same checked floats, so the
            // script repeats exactly what the device was given.
            nb::tuple args = nb::make_tuple(numbers[0], numbers[1]);
            nb::str line = concat({text("mobile.set_location("), number(numbers[0]), text(", "), number(numbers[1]),
                                   text(")")});
            run_and_record(self, mobile_call(self, "set_location", args), line);
        },
        [&](const std::string& reason) {
            // Every ordinary error raised in the block ends here, with its text shown under the
            // format hint and nothing recorded.
            this_module.attr("messagebox").attr("showerror")(
                "Invalid Format",
                py::to_str("Please enter valid numeric latitude and longitude coordinates separated by a comma.\n"
                           "Error: " + reason),
                "parent"_a = field(self, "root"));
        });
}

}  // namespace

// These are the Python names the layout and the pad call. _get_remote_swipe_coordinates and
// _get_default_app_package are looked up through these attributes by the actions above, so
// overriding them changes those actions.
void bind_device_actions(nb::class_<VisualRecorder>& cls) {
    cls.def("_get_remote_swipe_coordinates", &remote_swipe_coordinates, "direction"_p,
            nb::sig("def _get_remote_swipe_coordinates(self, direction: str) -> tuple[int, int, int, int]"),
            "The start and end point (x1, y1, x2, y2) of the pad's swipe in `direction`, sized from the latest "
            "screenshot (1080 by 1920 without one).");
    cls.def("action_remote_swipe", &action_remote_swipe, "direction"_p,
            nb::sig("def action_remote_swipe(self, direction: str) -> None"),
            "Swipes across the middle of the screen in `direction` (280 ms) and records the swipe.");
    cls.def("_on_remote_pad_action", &on_remote_pad_action, "action"_p,
            nb::sig("def _on_remote_pad_action(self, action: str) -> None"),
            "The swipe pad's command: the centre opens the screen selection or unlocks, the segments swipe.");
    def_action(cls, "action_back", &action_back, "Presses the Back key and records it.");
    def_action(cls, "action_enter", &action_enter, "Presses the Enter key and records it.");
    def_action(cls, "action_open_notifications", &action_open_notifications,
               "Pulls down the notification shade and records it.");
    def_action(cls, "action_hide_keyboard", &action_hide_keyboard, "Closes the soft keyboard and records it.");
    def_action(cls, "action_scroll_to_text", &action_scroll_to_text,
               "Asks for a text, scrolls down until it is shown and records the scroll.");
    def_action(cls, "action_swipe_up", &action_swipe_up, "The pad's upward swipe, performed and recorded.");
    def_action(cls, "action_take_screenshot_path", &action_take_screenshot_path,
               "Asks for a screenshot name, takes the screenshot and records its expected path and the call.");
    cls.def("_get_default_app_package", &default_app_package, nb::sig("def _get_default_app_package(self) -> str"),
            "The package proposed by the app prompts: the configured one, else the foreground app's, else "
            "com.android.settings.");
    def_action(cls, "action_select_app", &action_select_app, "Asks for a package, starts the app and records it.");
    def_action(cls, "action_kill_app", &action_kill_app, "Asks for a package, force-stops the app and records it.");
    def_action(cls, "action_location", &action_location,
               "Asks for 'latitude, longitude', sets the device's GPS position and records it.");
}

}  // namespace orvanta::recorder::actions
