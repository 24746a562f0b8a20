// The screen context shared by the automatic detection and the screen selection popup.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::recorder::actions {

namespace nb = nanobind;

// One screen, all four names derived from one activity.
struct Screen {
    nb::object activity;    // fully qualified activity name
    nb::object class_name;  // UserLoginScreen
    nb::object variable;    // userLoginScreen
    nb::object screen_id;   // .ui.UserLoginActivity
};

// Naming rules: activity -> class name, class name -> variable name, activity and package -> identifier.
nb::str screen_class_name(nb::handle activity);
nb::str screen_variable_name(nb::handle class_name);
nb::str screen_identifier(nb::handle activity, nb::handle package);
// The class text inserted at the start of the script, and the line that makes the screen's instance.
nb::str screen_class_text(nb::handle class_name, nb::handle screen_id);
nb::str screen_instance_line(nb::handle variable, nb::handle class_name);

// Locks the recording context to `screen` (Tk thread): class text once per class name, the instance line
// when the script lacks it, the lock fields, label, pad and console line. The popup sets the lock fields
// before appending the instance line and logs its own message.
void lock_screen(nb::handle self, const Screen& screen, bool from_popup);

}  // namespace orvanta::recorder::actions
