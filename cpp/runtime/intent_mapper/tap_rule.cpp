// Taps with a meaning beyond the text: fixed steps for known resource ids, and the launch of the app under
// test when the tap names its display name (from the environment, read at every tap).
#include <nanobind/nanobind.h>

#include "common/environment.hpp"
#include "common/pytext.hpp"
#include "runtime/intent_mapper/mapper.hpp"
#include "runtime/intent_mapper/steps.hpp"

namespace orvanta::intent {

namespace {

constexpr const char* wifi_switch_id = "com.quenza.consumer.quenzahome:id/switch_wifi_connection";
constexpr const char* positive_button_id = "com.quenza.consumer.quenzahome:id/btnPositive";
constexpr const char* update_notice = "updated successfully";

bool is(nb::handle target, const char* known) { return target.equal(nb::str(known)); }

// Whole texts compared in Unicode lower case; a target that is not text never names the app.
bool names_app(nb::handle target, const nb::str& app_name) {
    if (nb::len(app_name) == 0 || !nb::isinstance<nb::str>(target)) return false;
    return target.attr("lower")().equal(app_name.attr("lower")());
}

// Home, the optional app drawer, the icon, time to start, and the optional tap that closes a start-up dialog.
nb::list launch_sequence(const nb::str& icon_x, const nb::str& icon_y) {
    nb::list sequence = steps(press_home(), wait(1));
    if (env::text("VELMORA_AGENT_APP_DRAWER").equal(nb::str("1"))) {
        sequence.append(swipe(500, 1900, 500, 400, 500));
        sequence.append(wait(1));
    }
    sequence.append(tap_coordinates(py::to_int(icon_x), py::to_int(icon_y)));
    sequence.append(wait(5));
    nb::str close_x = env::text("VELMORA_AGENT_CLOSE_X");
    nb::str close_y = env::text("VELMORA_AGENT_CLOSE_Y");
    if (nb::len(close_x) != 0 && nb::len(close_y) != 0) {
        sequence.append(tap_coordinates(py::to_int(close_x), py::to_int(close_y)));
        sequence.append(wait(1));
    }
    return sequence;
}

}  // namespace

nb::object translate_tap(nb::handle self, nb::handle target) {
    nb::object known = self.attr("_translate_known_resource_tap")(target);
    if (!known.is_none()) return known;
    nb::str app_name = env::text("VELMORA_AGENT_APP_NAME");
    nb::str app_package = env::text("VELMORA_AGENT_APP_PACKAGE");
    if (names_app(target, app_name)) {
        nb::str icon_x = env::text("VELMORA_AGENT_APP_X");
        nb::str icon_y = env::text("VELMORA_AGENT_APP_Y");
        if (nb::len(icon_x) != 0 && nb::len(icon_y) != 0) return launch_sequence(icon_x, icon_y);
        if (nb::len(app_package) != 0) return open_app(app_package);
    }
    return tap_text(target);
}

nb::object known_resource_tap(nb::handle, nb::handle target) {
    if (is(target, wifi_switch_id)) return tap_coordinates(nb::int_(918), nb::int_(1068));
    if (is(target, positive_button_id)) return tap_text(nb::str("Yes"));
    return nb::none();
}

nb::object known_resource_verify(nb::handle, nb::handle target) {
    if (is(target, positive_button_id)) return wait(1);
    if (is(target, update_notice)) return wait(2);
    return nb::none();
}

}  // namespace orvanta::intent
