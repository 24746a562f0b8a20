// The local draft: one screen class and one test that replay the recorded steps, made from the recorded
// script alone when the model cannot be used or its answer cannot be read.
#include <nanobind/stl/string.h>

#include <cctype>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "smith.hpp"

namespace orvanta::smith {

namespace {

using binding::truthy;

constexpr const char* kDefaultPackage = "com.android.settings";

// The operations that PanelForm hands unchanged to its Mobile: a recorded `mobile.<name>(...)` step may be
// written as `self.<name>(...)` in a screen class. Every other step goes through `self.mobile`.
const std::unordered_set<std::string_view>& panel_form_pass_throughs() {
    static const std::unordered_set<std::string_view> names = {
        "tap", "fill", "visible", "is_visible", "is_enabled", "is_present", "is_gone", "is_checked", "has_text",
        "clear", "clear_text", "double_tap", "double_click", "long_press", "press_key", "send_keys", "type",
        "hide_keyboard", "show_keyboard", "scroll_down", "scroll_up", "scroll_to_text", "scroll_to_element",
        "swipe", "swipe_left", "swipe_right", "pinch", "zoom", "drag_and_drop", "flick", "open_notifications",
        "open_quick_settings", "open_widgets", "wait_for_page_ready", "wait_until_visible",
        "wait_until_clickable", "wait_until_gone", "verify_text", "verify_contains_text",
        "verify_element_present", "verify_element_not_present", "screenshot", "take_screenshot",
        "find_by_image_click", "capture_photo", "button", "input", "checkbox", "dropdown", "inspect"};
    return names;
}

bool is_identifier_char(unsigned char c) { return c == '_' || c >= 0x80 || std::isalnum(c); }

// Length of the identifier at the start of `text` (0 when it does not start with one).
std::size_t identifier_length(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text.front()))) return 0;
    std::size_t length = 0;
    while (length < text.size() && is_identifier_char(static_cast<unsigned char>(text[length]))) ++length;
    return length;
}

// For a step recorded on a locked screen, `<variable>.mobile.<rest>`, the position of <rest>; else npos.
std::size_t locked_step_rest(std::string_view step) {
    std::size_t name = identifier_length(step);
    if (name == 0 || !step.substr(name).starts_with(".mobile.")) return std::string_view::npos;
    return name + std::string_view(".mobile.").size();
}

// The stripped script lines that are test steps: calls on `mobile` or `self`, and, when `locked_too`,
// calls through a locked screen's `mobile`.
nb::list body_steps(nb::handle code, bool locked_too) {
    nb::list steps;
    for (nb::handle raw : nb::str(code).attr("splitlines")()) {
        nb::object line = strip(raw);
        std::string text = py::utf8(line);
        if (text.empty() || text.starts_with("#") || text.starts_with("def ")) continue;
        if (text.starts_with("mobile.") || text.starts_with("self.") ||
            (locked_too && locked_step_rest(text) != std::string_view::npos)) {
            steps.append(line);
        }
    }
    return steps;
}

// One recorded step as a line of the screen class's method, or an empty text when it is left out.
std::string screen_method_line(const std::string& step) {
    if (step.starts_with("mobile.launch_app")) return "";
    if (step.starts_with("mobile.")) {
        std::string_view rest = std::string_view(step).substr(7);
        std::string_view name = rest.substr(0, identifier_length(rest));
        if (panel_form_pass_throughs().contains(name)) return "self." + std::string(rest);
        return "self.mobile." + std::string(rest);
    }
    if (step.starts_with("self.")) return step;
    std::size_t rest = locked_step_rest(step);
    if (rest != std::string_view::npos) return "self.mobile." + step.substr(rest);
    return "";
}

}  // namespace

nb::object extract_launch_package(nb::handle code) {
    nb::object match = py::import("re").attr("search")(R"(mobile\.launch_app\((['"])(.*?)\1\))", code);
    if (match.is_none()) return nb::none();
    return match.attr("group")(2);
}

nb::list extract_body_steps(nb::handle code) { return body_steps(code, false); }

nb::dict fallback_generation(nb::handle recorded_code, nb::handle app_package) {
    nb::object package = nb::str(kDefaultPackage);
    if (is_nonempty_text(app_package)) {
        package = nb::borrow(app_package);
    } else {
        nb::object launched = extract_launch_package(recorded_code);
        if (is_nonempty_text(launched)) package = launched;
    }

    std::string screen =
        "from orvanta.api.panel_form import PanelForm\n"
        "\n"
        "\n"
        "class RecordedFlowScreen(PanelForm):\n"
        "    SCREEN_TITLE = None\n"
        "\n"
        "    def verify_loaded(self):\n"
        "        self.wait_for_page_ready()\n"
        "        return self\n"
        "\n"
        "    def run_recorded_flow(self):\n"
        "        self.verify_loaded()\n";
    for (nb::handle step : body_steps(recorded_code, true)) {
        std::string line = screen_method_line(py::utf8(strip(step)));
        if (!line.empty()) screen += "        " + line + "\n";
    }
    screen += "        return self\n";

    std::string test =
        "from screens.recorded_flow_screen import RecordedFlowScreen\n"
        "\n"
        "\n"
        "def test_recorded_flow(mobile):\n"
        "    mobile.launch_app(" + py::repr(package) + ")\n"
        "    RecordedFlowScreen(mobile).run_recorded_flow()\n";

    nb::dict screen_file;
    screen_file["path"] = "screens/recorded_flow_screen.py";
    screen_file["content"] = py::to_str(screen);
    nb::dict test_file;
    test_file["path"] = "tests/test_recorded_flow.py";
    test_file["content"] = py::to_str(test);
    nb::list files;
    files.append(screen_file);
    files.append(test_file);

    nb::dict result;
    result["summary"] = "Generated local Screen Object Model draft from recorded steps.";
    result["files"] = files;
    return result;
}

}  // namespace orvanta::smith
