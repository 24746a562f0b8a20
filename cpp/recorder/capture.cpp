// Screen capture and display: a refresh checks for a device, pulls a fresh screenshot and reads the element
// list on a worker thread, then shows the picture on the canvas reduced by an integer factor to about 630
// pixels of height, on the Tk thread. The busy flag `_refreshing` drops requests while one runs.
#include <cmath>

#include "common/binding.hpp"
#include "common/process.hpp"
#include "common/pytext.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::inspector {

using namespace orvanta::binding;
using namespace nb::literals;

void remove_screenshot(nb::handle path) {
    nb::module_ os = py::import("os");
    try {
        os.attr("remove")(path);
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_FileNotFoundError)) throw;
    }
}

nb::object read_screen(nb::handle self, nb::handle label) {
    nb::object adb = field(self, "mobile").attr("_executor").attr("adb");
    nb::object path = field(self, "screenshot_path");
    remove_screenshot(path);
    adb.attr("take_screenshot")(path);
    self.attr("_capture_ai_evidence_copy")(label);
    // The engine answers from its dump for a few seconds, and keys, typing or a tap into a field do not mark
    // that dump stale: the list must be read from the screen just pictured.
    adb.attr("invalidate_hierarchy_cache")();
    return adb.attr("get_all_elements")();
}

namespace {

constexpr const char* kNoDevice =
    "No active Android device found by ADB.\n"
    "\n"
    "Please check:\n"
    "1. Is USB Debugging enabled on your phone (Developer Options)?\n"
    "2. Is the phone unlocked and USB connection mode set to File Transfer?\n"
    "3. Did you authorize the USB debugging fingerprint dialog on your phone?\n"
    "4. Try running 'adb devices' in terminal.";

// `adb devices`: true when a line after the header names a device in the "device" state (any line holding
// the word, as offline and unauthorized lines do not). An adb server that does not answer within the limit of
// the device listing (orvanta.devices.manager.ADB_TIMEOUT) ends it with subprocess.TimeoutExpired.
bool device_attached(nb::handle adb_bin) {
    nb::list argv;
    argv.append(adb_bin);
    argv.append("devices");
    double limit = nb::cast<double>(py::to_float(py::import("orvanta.devices.manager").attr("ADB_TIMEOUT")));
    nb::object listing = process::run(argv, limit).attr("stdout");
    nb::object lines = listing.attr("strip")().attr("split")("\n");
    long count = static_cast<long>(nb::len(lines));
    for (long i = 1; i < count; ++i)
        if (py::contains(lines[i], nb::str("device"))) return true;
    return false;
}

// Runs `call` on the Tk thread. The window may have closed meanwhile: then there is nothing to hand back to.
void hand_back(nb::handle self, nb::object call) {
    ignore_ordinary([&] { field(self, "root").attr("after")(0, call); });
}

void capture(nb::handle self, bool is_auto) {
    try {
        nb::object adb_bin = field(self, "mobile").attr("_executor").attr("adb").attr("adb_bin");
        if (!device_attached(adb_bin)) {
            py::raise(PyExc_RuntimeError, kNoDevice);
        }
        nb::object elements = read_screen(self, nb::str("refresh"));
        nb::object owner = nb::borrow(self);
        hand_back(self, nb::cpp_function([owner, elements, is_auto]() {
            owner.attr("_on_refresh_success")(elements, nb::bool_(is_auto));
        }));
        return;
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        nb::object failure = nb::borrow(error.value());
        nb::object owner = nb::borrow(self);
        hand_back(self, nb::cpp_function([owner, failure, is_auto]() {
            owner.attr("_on_refresh_failure")(failure, nb::bool_(is_auto));
        }));
    } catch (const std::exception& error) {
        nb::object failure = nb::borrow(PyExc_RuntimeError)(nb::str(error.what()));
        nb::object owner = nb::borrow(self);
        hand_back(self, nb::cpp_function([owner, failure, is_auto]() {
            owner.attr("_on_refresh_failure")(failure, nb::bool_(is_auto));
        }));
    }
}

}  // namespace

void clear_for_capture(nb::handle self) {
    nb::object root = field(self, "root");
    root.attr("config")("cursor"_a = "watch");
    root.attr("update")();
    if (closing(self)) return;  // the window was closed in that event pass: its widgets are gone
    set_field(self, "selected_element", nb::none());
    set_field(self, "clicked_matches", nb::list());
    field(self, "list_elements").attr("delete")(0, "end");
    field(self, "list_locators").attr("delete")(0, "end");
    self.attr("update_properties_panel")(nb::none());
    self.attr("update_navigation_buttons")();  // with no selection: nothing to move to
    set_element_actions_enabled(self, false);     // nor anything to act on
}

namespace {

void refresh_screen(nb::handle self, nb::handle is_auto_value) {
    if (truthy(nb::getattr(self, "_refreshing", nb::bool_(false))) || closing(self)) return;
    set_field(self, "_refreshing", nb::bool_(true));
    try {
        bool is_auto = truthy(is_auto_value);
        if (!is_auto) clear_for_capture(self);
        nb::object owner = nb::borrow(self);
        nb::object worker = nb::cpp_function([owner, is_auto]() { capture(owner, is_auto); }, nb::name("bg_worker"));
        start_worker(self, worker);
    } catch (...) {
        // No worker will end this request: the window must not stay busy for good.
        cleanup_and_rethrow([&] {
            set_field(self, "_refreshing", nb::bool_(false));
            field(self, "root").attr("config")("cursor"_a = "");
        });
    }
}

void show_error(nb::handle self, const char* title, const std::string& text) {
    this_module.attr("messagebox").attr("showerror")(title, py::to_str(text), "parent"_a = field(self, "root"));
}

void on_refresh_success(nb::handle self, nb::handle elements, nb::handle is_auto) {
    try {
        set_field(self, "elements", elements);
        reset_navigation(self);
        nb::object canvas = field(self, "canvas");
        nb::object picture;
        try {
            picture = this_module.attr("tk").attr("PhotoImage")("file"_a = field(self, "screenshot_path"),
                                                       "master"_a = field(self, "root"));
        } catch (nb::python_error& error) {
            // No picture of this screen: the previous one would stand for a screen that is gone.
            if (is_ordinary(error)) ignore_ordinary([&] { canvas.attr("delete")("all"); });
            throw;
        }
        long width = nb::cast<long>(picture.attr("width")()), height = nb::cast<long>(picture.attr("height")());
        long factor = std::max(1L, static_cast<long>(std::nearbyint(static_cast<double>(height) / 630.0)));
        nb::object shown = picture.attr("subsample")(factor, factor);
        set_field(self, "tk_image", shown);
        long shown_width = nb::cast<long>(shown.attr("width")()), shown_height = nb::cast<long>(shown.attr("height")());
        set_field(self, "scale_x", nb::float_(static_cast<double>(width) / static_cast<double>(shown_width)));
        set_field(self, "scale_y", nb::float_(static_cast<double>(height) / static_cast<double>(shown_height)));
        canvas.attr("config")("width"_a = shown_width, "height"_a = shown_height);
        canvas.attr("delete")("all");
        canvas.attr("create_image")(0, 0, "anchor"_a = "nw", "image"_a = shown);
        nb::object selected = field(self, "selected_element");
        if (!selected.is_none()) draw_box(self, selected, "selection_box", "#00FFFF", 3);
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        if (!truthy(is_auto) && !closing(self))
            show_error(self, "Render Error", "Failed to render screenshot: " + error_text(error));
    }
    field(self, "root").attr("config")("cursor"_a = "");
    set_field(self, "_refreshing", nb::bool_(false));
    if (truthy(field(self, "auto_screen_detect")) && !closing(self)) self.attr("_auto_detect_and_lock_screen")();
}

void on_refresh_failure(nb::handle self, nb::handle error, nb::handle is_auto) {
    if (!truthy(is_auto) && !closing(self))
        show_error(self, "Connection Error", "Failed to refresh screen: " + py::str(error));
    field(self, "root").attr("config")("cursor"_a = "");
    set_field(self, "_refreshing", nb::bool_(false));
}

}  // namespace

void bind_capture(nb::class_<VisualRecorder>& cls) {
    cls.def("refresh_screen", &refresh_screen, "is_auto"_p = false,
            nb::sig("def refresh_screen(self, is_auto: bool = False) -> None"),
            "Captures the device's screen and element list on a worker thread and shows them; dropped while a "
            "capture or an action runs.")
        .def("_on_refresh_success", &on_refresh_success, "elements"_p, "is_auto"_p = false,
             nb::sig("def _on_refresh_success(self, elements: list, is_auto: bool = False) -> None"))
        .def("_on_refresh_failure", &on_refresh_failure, "error"_p, "is_auto"_p = false,
             nb::sig("def _on_refresh_failure(self, error: BaseException, is_auto: bool = False) -> None"));
}

}  // namespace orvanta::recorder::inspector
