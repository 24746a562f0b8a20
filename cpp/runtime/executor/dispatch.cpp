// The command dispatch: each record class of orvanta.commands.core and the device-engine calls it makes.
// A record goes to the first row whose class it is an instance of; a record matching no row is skipped.
// Fields are read only when a row reaches them, in the row's order, and engine results are ignored unless a row acts on them.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <array>
#include <string>

#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
#include "runtime/executor/executor.hpp"

namespace orvanta::executor {

using namespace nb::literals;
using namespace orvanta::binding;

namespace {

struct Step {
    nb::handle self;  // the executor
    nb::object adb;   // its device engine
    nb::handle cmd;   // the record

    nb::object field(const char* name) const { return cmd.attr(name); }
    nb::object engine(const char* name) const { return adb.attr(name); }
};

// The named fields, read one after another in the order given: the arguments of one C++ call are evaluated in
// no fixed order, so a row that hands several fields to the engine reads them here first.
template <typename... Names>
std::array<nb::object, sizeof...(Names)> fields(const Step& s, Names... names) {
    return {s.field(names)...};  // a braced list is evaluated left to right
}

// Marks the engine's screen changed: the next read dumps afresh. Its held dump stays for the password rule
// of the typing that may follow.
void screen_changed(const Step& s) { set_field(s.adb, "_screen_mutated", nb::bool_(true)); }

// Taps a coordinate pair directly: adb shell input tap X Y.
void tap_line(const Step& s, nb::handle coords) {
    nb::list args;
    args.append("shell");
    args.append("input");
    args.append("tap");
    for (int i = 0; i < 2; ++i) {
        nb::object item = coords[i];
        args.append(nb::str(nb::handle(item)));  // str() of the coordinate
    }
    s.engine("_run_adb")(args);
    screen_changed(s);
}

// A raw adb command that adb reports failed (a pull or push of a missing file, an install) fails its step in
// adb's own words (AdbCommandError). A device shell command's exit status is that command's own answer (grep
// finding nothing): it is left to the test.
void fail_if_adb_failed(const Step& s, nb::handle args, nb::handle record) {
    nb::list words = nb::list(args);
    if (words.size() > 0 && py::str(words[0]) == "shell") return;
    nb::object code = nb::getattr(record, "returncode", nb::none());
    if (code.is_none() || code.equal(nb::int_(0))) return;
    nb::list said;
    for (const char* stream : {"stdout", "stderr"}) {
        nb::object text = nb::getattr(record, stream, nb::none());
        if (text.is_none()) continue;
        nb::object stripped = nb::str(text).attr("strip")();
        if (truthy(stripped)) said.append(stripped);
    }
    nb::object message = truthy(said) ? nb::str(" ").attr("join")(said)
                                      : nb::object(py::to_str("exit status " + py::str(code)));
    // As the user would type it: the engine's serial option, then the arguments.
    nb::list typed;
    nb::object prefix = nb::getattr(s.adb, "cmd_prefix", nb::none());
    if (nb::isinstance<nb::list>(prefix))
        for (size_t i = 1; i < nb::len(prefix); ++i) typed.append(nb::str(nb::handle(prefix[i])));
    for (nb::handle word : words) typed.append(nb::str(word));
    nb::object command = nb::str(" ").attr("join")(typed);
    nb::str text = secrets::hide(py::pyformat("`adb {}` failed: {}", command, message));
    py::raise(py::import("orvanta.errors").attr("AdbCommandError")(text, "command"_a = words, "returncode"_a = code));
}

// The record's package when it is a true value, else the app package of the first configured device.
nb::object package_or_configured(const Step& s) {
    nb::object package = s.field("package");
    if (truthy(package)) return package;
    return s.self.attr("config").attr("devices")[0].attr("app_package");
}

// Folder joined with the record's name (or stem + current whole seconds) followed by the extension, as text.
// A name is a file name inside the folder, subfolders included (they are made): one that would lead out of it
// (an absolute path, "..") is refused with a ValueError naming the folder.
nb::object capture_path(const Step& s, const char* folder_field, const char* stem, const char* extension,
                        const char* what) {
    nb::object name = s.field("name");
    if (!truthy(name)) {
        nb::object seconds = nb::int_(nb::float_(clock::time()));
        name = nb::str((stem + py::str(seconds)).c_str());
    }
    nb::object file_name = name + nb::str(extension);
    nb::object os_path = py::import("os").attr("path");
    nb::object folder = s.self.attr(folder_field);
    nb::object path = nb::str(os_path.attr("join")(folder, file_name));
    nb::object real_folder = os_path.attr("realpath")(folder);
    nb::object real_path = os_path.attr("realpath")(path);
    nb::object pure = py::import("pathlib").attr("PurePath");
    if (real_path.equal(real_folder) || !truthy(pure(real_path).attr("is_relative_to")(real_folder))) {
        py::raise(PyExc_ValueError, py::pyformat("{} name {!r} leads outside its folder {}: give a file name "
                                                 "inside it", what, name, nb::str(folder)));
    }
    py::import("os").attr("makedirs")(os_path.attr("normpath")(os_path.attr("dirname")(path)), "exist_ok"_a = true);
    return path;
}

using Action = void (*)(const Step&);

struct Row {
    const char* record_class;
    Action act;
};

// The table order is the dispatch order.
const Row kRows[] = {
    {"LaunchAppCommand", [](const Step& s) { s.engine("launch_app")("package"_a = s.field("package")); }},
    {"NavigateCommand", [](const Step& s) { s.engine("navigate")(s.field("url")); }},
    {"TapCommand", [](const Step& s) { s.engine("tap")(s.field("target")); }},
    {"HideKeyboardCommand", [](const Step& s) { s.engine("hide_keyboard")(); }},
    {"ShowKeyboardCommand", [](const Step& s) { s.engine("show_keyboard")(); }},
    {"SendKeysCommand", [](const Step& s) { s.engine("type_text")(s.field("value")); }},
    {"DoubleTapCommand", [](const Step& s) { s.engine("double_tap")(s.field("target")); }},
    {"LongPressCommand",
     [](const Step& s) {
         auto [target, duration] = fields(s, "target", "duration");
         s.engine("long_press")(target, "duration"_a = duration);
     }},
    {"FillCommand",
     [](const Step& s) {
         nb::object tapped = s.engine("tap")(s.field("target"), "preferred_class"_a = "EditText");
         if (truthy(tapped)) s.engine("type_text")(s.field("value"));
     }},
    {"ClearCommand", [](const Step& s) { s.engine("clear_text")(s.field("target")); }},
    {"FillFocusedCommand",
     [](const Step& s) {
         nb::object coords = s.engine("find_focused_coordinates")();
         if (truthy(coords)) tap_line(s, coords);
         s.engine("type_text")(s.field("value"));
     }},
    {"BackCommand", [](const Step& s) { s.engine("press_back")(); }},
    {"HomeCommand", [](const Step& s) { s.engine("press_home")(); }},
    {"PressKeyCommand",
     [](const Step& s) {
         nb::object key = s.field("key");
         nb::object code = key;
         if (nb::isinstance<nb::str>(key)) {  // exact, case-sensitive names
             if (key.equal(nb::str("Enter"))) code = nb::int_(66);
             else if (key.equal(nb::str("Home"))) code = nb::int_(3);
             else if (key.equal(nb::str("Back"))) code = nb::int_(4);
         }
         s.engine("press_key")(code);
     }},
    {"RelationalCommand",
     [](const Step& s) {
         auto [anchor, relation, target_type, target_text] =
             fields(s, "anchor", "relation", "target_type", "target_text");
         nb::object coords = s.engine("find_relative_element")("anchor_text"_a = anchor, "relation"_a = relation,
                                                               "target_type"_a = target_type,
                                                               "target_text"_a = target_text);
         if (!truthy(coords)) return;
         nb::object action = s.field("action");
         if (action.equal(nb::str("tap"))) {
             tap_line(s, coords);
         } else if (action.equal(nb::str("fill"))) {
             tap_line(s, coords);
             s.engine("type_text")(s.field("value"));
         }
     }},
    {"SelectCommand",
     [](const Step& s) {
         auto [target, option, index] = fields(s, "target", "option", "index");
         s.engine("select_option")(target, "option_text"_a = option, "index"_a = index);
     }},
    {"SetCheckedCommand",
     [](const Step& s) {
         auto [target, value] = fields(s, "target", "value");
         s.engine("set_checked")(target, value);
     }},
    {"DrawSignatureCommand", [](const Step& s) { s.engine("draw_signature")(s.field("target")); }},
    {"CapturePhotoCommand", [](const Step& s) { s.engine("capture_photo")(); }},
    {"SwitchCameraCommand", [](const Step& s) { s.engine("switch_camera")(); }},
    {"SetLocationCommand",
     [](const Step& s) {
         auto [latitude, longitude] = fields(s, "latitude", "longitude");
         s.engine("set_location")(latitude, longitude);
     }},
    {"CloseAppCommand", [](const Step& s) { s.engine("force_stop")(package_or_configured(s)); }},
    {"InstallAppCommand", [](const Step& s) { s.engine("install_app")(s.field("apk_path")); }},
    {"UninstallAppCommand", [](const Step& s) { s.engine("uninstall_app")(s.field("package")); }},
    {"ClearAppDataCommand", [](const Step& s) { s.engine("clear_app_data")(package_or_configured(s)); }},
    {"GrantPermissionsCommand",
     [](const Step& s) {
         nb::object package = package_or_configured(s);
         s.engine("grant_permissions")(package, s.field("permissions"));
     }},
    {"SetOrientationCommand", [](const Step& s) { s.engine("set_orientation")(s.field("orientation")); }},
    {"ToggleWifiCommand", [](const Step& s) { s.engine("toggle_wifi")(s.field("enabled")); }},
    {"ToggleBluetoothCommand", [](const Step& s) { s.engine("toggle_bluetooth")(s.field("enabled")); }},
    // Raw commands may send input: reads after them dump afresh.
    {"ADBCommand",
     [](const Step& s) {
         nb::object args = s.field("args");
         nb::object record = s.engine("_run_adb")(args);
         screen_changed(s);
         fail_if_adb_failed(s, args, record);
     }},
    {"ShellCommand",
     [](const Step& s) {
         // Words split at runs of whitespace, as str.split() does; quotes are not honoured.
         nb::list args;
         args.append("shell");
         for (nb::handle word : s.field("command").attr("split")()) args.append(word);
         s.engine("_run_adb")(args);
         screen_changed(s);
     }},
    {"PageSourceCommand", [](const Step& s) { s.engine("get_screen_hierarchy")(); }},
    {"ImageClickCommand",
     [](const Step& s) {
         auto [template_path, threshold] = fields(s, "template_path", "threshold");
         nb::object coords = s.engine("find_by_image")(template_path, threshold);
         if (truthy(coords)) tap_line(s, coords);
     }},
    {"NetworkCaptureCommand",
     [](const Step& s) {
         if (truthy(s.field("active"))) s.engine("start_network_capture")("custom_path"_a = s.field("path"));
     }},
    {"StopNetworkCaptureCommand", [](const Step& s) { s.engine("stop_network_capture")(); }},
    {"StartLogCaptureCommand",
     [](const Step& s) { s.engine("start_log_capture")("custom_path"_a = s.field("path")); }},
    {"StopLogCaptureCommand", [](const Step& s) { s.engine("stop_log_capture")(); }},
    {"CrashLogCommand", [](const Step& s) { s.engine("get_crash_logs")(); }},
    {"LoaderWaitCommand",
     [](const Step& s) { s.engine("wait_for_loader_disappear")("timeout"_a = s.field("timeout")); }},
    {"PageReadyCommand", [](const Step& s) { s.engine("wait_for_page_ready")("timeout"_a = s.field("timeout")); }},
    {"ConnectDeviceCommand", [](const Step& s) { s.engine("connect_device")(s.field("serial")); }},
    {"DisconnectDeviceCommand", [](const Step& s) { s.engine("disconnect_device")(s.field("serial")); }},
    {"ScrollToCommand",
     [](const Step& s) {
         auto [target, direction] = fields(s, "target", "direction");
         s.engine("scroll_to_text")(target, direction);
     }},
    {"ScrollCommand",
     [](const Step& s) {
         if (s.field("direction").equal(nb::str("up"))) s.engine("scroll_up")();
         else s.engine("scroll_down")();
     }},
    {"DragAndDropCommand",
     [](const Step& s) {
         auto [source, target] = fields(s, "source", "target");
         s.engine("drag_and_drop")(source, target);
     }},
    {"PinchCommand", [](const Step& s) { s.engine("pinch")(); }},
    {"ZoomCommand", [](const Step& s) { s.engine("zoom")(); }},
    {"FlickCommand",
     [](const Step& s) {
         auto [x1, y1, x2, y2] = fields(s, "x1", "y1", "x2", "y2");
         s.engine("flick")(x1, y1, x2, y2);
     }},
    {"MultiTouchCommand", [](const Step& s) { s.engine("multi_touch")(); }},
    {"WaitElementCommand",
     [](const Step& s) {
         auto [target, condition, timeout] = fields(s, "target", "condition", "timeout");
         s.engine("wait_element")(target, "condition"_a = condition, "timeout"_a = timeout);
     }},
    {"StartRecordingCommand", [](const Step& s) { s.engine("start_recording")(); }},
    {"StopRecordingCommand",
     [](const Step& s) { s.engine("stop_recording")(capture_path(s, "recording_dir", "recording_", ".mp4", "Recording")); }},
    {"SwipeCommand",
     [](const Step& s) {
         auto [x1, y1, x2, y2, duration] = fields(s, "x1", "y1", "x2", "y2", "duration");
         s.engine("swipe")(x1, y1, x2, y2, duration);
     }},
    {"ScreenshotCommand",
     [](const Step& s) { s.engine("take_screenshot")(capture_path(s, "screenshot_dir", "screenshot_", ".png", "Screenshot")); }},
    {"ElementScreenshotCommand",
     [](const Step& s) {
         nb::object path = capture_path(s, "screenshot_dir", "element_", ".png", "Screenshot");  // the name before the target
         s.engine("capture_element_screenshot")(s.field("target"), path);
     }},
};

constexpr size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);
static_assert(kRowCount == 55);

}  // namespace

nb::list dispatch_classes() {
    nb::module_ core = py::import("orvanta.commands.core");
    nb::list classes;
    for (const Row& row : kRows) classes.append(core.attr(row.record_class));
    return classes;
}

void dispatch(nb::handle self, nb::handle classes, nb::handle cmd) {
    for (size_t i = 0; i < kRowCount; ++i) {
        int match = PyObject_IsInstance(cmd.ptr(), classes[i].ptr());
        if (match < 0) throw nb::python_error();
        if (match) {
            kRows[i].act(Step{self, self.attr("adb"), cmd});
            return;
        }
    }
}

}  // namespace orvanta::executor
