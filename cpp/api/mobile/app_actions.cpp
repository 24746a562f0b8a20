// Queued actions for apps, the device, keys, the keyboard, system settings and captures.
#include <string>

#include "bindings.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "queued.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

// Each method this function registers on the Mobile class returns that same Mobile, so calls can
// be chained. The def_record and def_alias entries carry a template count that matches the number
// of parameter specs that follow them, from 0 for press_back up to 2 for set_location.
void bind_app_actions(Classes& classes) {
    auto& cls = classes.mobile;

    // Both arguments default to None. When location is truthy, its two items are handed to
    // set_location before the launch record is added. For example, launch_app("com.x", (52.5,
    // 13.4)) calls set_location(52.5, 13.4) and then queues LaunchAppCommand with package="com.x".
    // An empty tuple or None is falsy, so no location is set.
    cls.def("launch_app", [](nb::handle_t<Mobile> self, nb::object package, nb::object location) -> nb::object {
        if (truthy(location)) {
            // Both items are read first, so a location too short to index queues nothing.
            nb::object latitude = location[nb::int_(0)];
            nb::object longitude = location[nb::int_(1)];
            // The call goes through the object's own set_location attribute, the def_record<2>
            // binding registered further down, rather than enqueuing directly. Its record
            // therefore lands in the queue ahead of the launch record.
            self.attr("set_location")(latitude, longitude);
        }
        // The package goes in as a keyword argument, and a None package is passed through
        // unchanged.
        enqueue(context_of(self), "LaunchAppCommand", "package"_a = package);
        return nb::borrow(self);
    }, "package"_p = nb::none(), "location"_p = nb::none(),
       "Launches the specified application.\nOptionally sets the GPS location before launching.",
        nb::sig("def launch_app(self, package: str | None = None, location: tuple[float, float] | None = None) -> Mobile"));
    // close_app forwards a None package unchanged, just as launch_app does.
    cls.def("close_app", [](nb::handle_t<Mobile> self, nb::object package) -> nb::object {
        enqueue(context_of(self), "CloseAppCommand", "package"_a = package);
        return nb::borrow(self);
    }, "package"_p = nb::none(), "Force stops the application.",
        nb::sig("def close_app(self, package: str | None = None) -> Mobile"));
    // Closing and then relaunching the app is done through the two bound methods, so exactly two
    // records are queued, close first.
    cls.def("restart_app", [](nb::handle_t<Mobile> self, nb::object package) -> nb::object {
        self.attr("close_app")(package);
        // launch_app is given no location here, so a restart never sets the GPS location.
        self.attr("launch_app")(package);
        return nb::borrow(self);
    }, "package"_p = nb::none(),
        nb::sig("def restart_app(self, package: str | None = None) -> Mobile"));
    // install_app and uninstall_app have no default, so their argument is required. clear_app_data
    // below defaults its package to None.
    def_record<1>(cls, "install_app", "InstallAppCommand", "apk_path"_p,
        nb::sig("def install_app(self, apk_path: str) -> Mobile"));
    def_record<1>(cls, "uninstall_app", "UninstallAppCommand", "package"_p,
        nb::sig("def uninstall_app(self, package: str) -> Mobile"));
    def_record<1>(cls, "clear_app_data", "ClearAppDataCommand", "package"_p = nb::none(),
        nb::sig("def clear_app_data(self, package: str | None = None) -> Mobile"));
    // Unlike launch_app, this method passes the package and the permission list to enqueue
    // positionally, not as keywords.
    cls.def("grant_permissions", [](nb::handle_t<Mobile> self, nb::object package, nb::object permissions) {
        // A missing or empty list becomes a new list of its own; a list with items is passed on as it is.
        nb::object granted = truthy(permissions) ? permissions : nb::object(nb::list());
        enqueue(context_of(self), "GrantPermissionsCommand", package, granted);
        return nb::borrow(self);
    }, "package"_p = nb::none(), "permissions"_p = nb::none(),
        nb::sig("def grant_permissions(self, package: str | None = None, permissions: list[str] | None = None) -> Mobile"));
    def_record<1>(cls, "set_orientation", "SetOrientationCommand", "orientation"_p,
                  "Sets screen orientation ('portrait' or 'landscape').",
        nb::sig("def set_orientation(self, orientation: str) -> Mobile"));
    def_record<1>(cls, "execute_shell_command", "ShellCommand", "command"_p,
                  "Executes an arbitrary shell command on the device.",
        nb::sig("def execute_shell_command(self, command: str) -> Mobile"));
    // The variadic arguments are copied into a Python list, and the record gets that list as one
    // argument. For example, execute_adb("shell", "ls") queues ADBCommand with ["shell", "ls"]. A
    // call with no arguments queues an empty list.
    cls.def("execute_adb", [](nb::handle_t<Mobile> self, nb::args args) -> nb::object {
        enqueue(context_of(self), "ADBCommand", nb::list(args));
        return nb::borrow(self);
    }, nb::arg("args"), "Executes an arbitrary ADB command from the host.",
        nb::sig("def execute_adb(self, *args: str) -> Mobile"));
    // The key is passed as given, either a name such as 'Enter' or a numeric code such as 66.
    def_record<1>(cls, "press_key", "PressKeyCommand", "key"_p,
                  "Simulates a specific hardware or software key press (e.g., 'Enter', 'Home', 66).",
        nb::sig("def press_key(self, key: str | int) -> Mobile"));
    def_record<1>(cls, "navigate", "NavigateCommand", "url"_p,
        nb::sig("def navigate(self, url: str) -> Mobile"));
    def_record<0>(cls, "press_back", "BackCommand", "Simulates the Back button press.",
        nb::sig("def press_back(self) -> Mobile"));
    // The alias is registered with the target method's name, "press_back", and keeps the same
    // zero-argument signature.
    def_alias<0>(cls, "back", "press_back", "Alias for press_back().",
        nb::sig("def back(self) -> Mobile"));
    def_record<0>(cls, "press_home", "HomeCommand", "Simulates the Home button press.",
        nb::sig("def press_home(self) -> Mobile"));
    def_alias<0>(cls, "home", "press_home", "Alias for press_home().",
        nb::sig("def home(self) -> Mobile"));
    def_record<1>(cls, "send_keys", "SendKeysCommand", "value"_p, "Sends raw keyboard input to the focused element.",
        nb::sig("def send_keys(self, value: str) -> Mobile"));
    // type takes the same single value parameter as send_keys, so the two signatures match.
    def_alias<1>(cls, "type", "send_keys", "value"_p, "Alias for send_keys().",
        nb::sig("def type(self, value: str) -> Mobile"));
    def_record<0>(cls, "hide_keyboard", "HideKeyboardCommand", "Dismisses the soft keyboard.",
        nb::sig("def hide_keyboard(self) -> Mobile"));
    def_record<0>(cls, "show_keyboard", "ShowKeyboardCommand", "Forces the soft keyboard to open.",
        nb::sig("def show_keyboard(self) -> Mobile"));
    def_record<1>(cls, "connect_device", "ConnectDeviceCommand", "serial"_p, "Connects to a device via ADB TCP/IP.",
        nb::sig("def connect_device(self, serial: str) -> Mobile"));
    // The serial defaults to None here, while connect_device above requires one.
    def_record<1>(cls, "disconnect_device", "DisconnectDeviceCommand", "serial"_p = nb::none(),
                  "Disconnects an ADB device.",
        nb::sig("def disconnect_device(self, serial: str | None = None) -> Mobile"));

    // The enabled flag is passed as given; turning Wi-Fi or Bluetooth on or off is the same
    // command type with a different value.
    def_record<1>(cls, "toggle_wifi", "ToggleWifiCommand", "enabled"_p, "Turns Wi-Fi ON or OFF.",
        nb::sig("def toggle_wifi(self, enabled: bool) -> Mobile"));
    def_record<1>(cls, "toggle_bluetooth", "ToggleBluetoothCommand", "enabled"_p, "Turns Bluetooth ON or OFF.",
        nb::sig("def toggle_bluetooth(self, enabled: bool) -> Mobile"));
    // Starting a capture queues NetworkCaptureCommand with active=true and the optional path.
    // Stopping uses its own StopNetworkCaptureCommand, not the same command with active=false.
    cls.def("start_network_capture", [](nb::handle_t<Mobile> self, nb::object path) -> nb::object {
        enqueue(context_of(self), "NetworkCaptureCommand", "active"_a = true, "path"_a = path);
        return nb::borrow(self);
    }, "path"_p = nb::none(),
       "Starts persistent monitoring of device logs for network activity.\n"
       "Captures OkHttp, Retrofit, Volley, and Chromium network tags.\n"
       "Optional 'path' to save logs to a specific project file.",
        nb::sig("def start_network_capture(self, path: str | None = None) -> Mobile"));
    def_record<0>(cls, "stop_network_capture", "StopNetworkCaptureCommand", "Stops the background network monitoring.",
        nb::sig("def stop_network_capture(self) -> Mobile"));
    // Log capture is started with only the path keyword; a None path is forwarded unchanged.
    cls.def("start_log_capture", [](nb::handle_t<Mobile> self, nb::object path) -> nb::object {
        enqueue(context_of(self), "StartLogCaptureCommand", "path"_a = path);
        return nb::borrow(self);
    }, "path"_p = nb::none(),
       "Starts persistent monitoring of the complete device logcat.\n"
       "Optional 'path' to save logs to a specific project file.",
        nb::sig("def start_log_capture(self, path: str | None = None) -> Mobile"));
    def_record<0>(cls, "stop_log_capture", "StopLogCaptureCommand", "Stops the background logcat monitoring.",
        nb::sig("def stop_log_capture(self) -> Mobile"));
    // This is the binding that launch_app calls when it is given a location. Latitude comes first
    // and longitude second, in that order.
    def_record<2>(cls, "set_location", "SetLocationCommand", "latitude"_p, "longitude"_p,
                  "Spoofs the device's GPS location.\nRequires 'Mock Locations' enabled in Developer Options.",
        nb::sig("def set_location(self, latitude: float, longitude: float) -> Mobile"));
    def_record<0>(cls, "capture_photo", "CapturePhotoCommand",
        nb::sig("def capture_photo(self) -> Mobile"));
    def_record<0>(cls, "switch_camera", "SwitchCameraCommand", "Switches between front and back camera.",
        nb::sig("def switch_camera(self) -> Mobile"));
    def_record<1>(cls, "screenshot", "ScreenshotCommand", "name"_p = nb::none(), "Captures a full screen screenshot.",
        nb::sig("def screenshot(self, name: str | None = None) -> Mobile"));
    // The alias repeats screenshot's None default for name, so both methods can be called with no
    // arguments.
    def_alias<1>(cls, "take_screenshot", "screenshot", "name"_p = nb::none(), "Alias for screenshot().",
        nb::sig("def take_screenshot(self, name: str | None = None) -> Mobile"));
    // target is required and name is optional, in the same order as the queued parameters.
    def_record<2>(cls, "capture_element_screenshot", "ElementScreenshotCommand", "target"_p, "name"_p = nb::none(),
                  "Captures a screenshot of a specific element.",
        nb::sig("def capture_element_screenshot(self, target: str, name: str | None = None) -> Mobile"));
    def_record<0>(cls, "start_screen_recording", "StartRecordingCommand", "Starts a manual screen recording.",
        nb::sig("def start_screen_recording(self) -> Mobile"));
    // Only the stop call takes a name; start_screen_recording takes no arguments.
    def_record<1>(cls, "stop_screen_recording", "StopRecordingCommand", "name"_p = nb::none(),
                  "Stops the manual screen recording and saves it.",
        nb::sig("def stop_screen_recording(self, name: str | None = None) -> Mobile"));
    // Nothing is queued here. The log line is written at the moment of the call, not in order with
    // the actions still waiting in the queue. The name is turned into text with py::str.
    cls.def("visual_assert", [](nb::handle_t<Mobile> self, nb::object baseline_name) -> nb::object {
        log::info("Visual Assertion requested: " + py::str(baseline_name));
        return nb::borrow(self);
    }, "baseline_name"_p, "Logs a request for a visual check against the named baseline; compares nothing.",
        nb::sig("def visual_assert(self, baseline_name: str) -> Mobile"));
}

}  // namespace orvanta::mobile
