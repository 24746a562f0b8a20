// Agent steps: JSON objects whose first key is "action", followed by the action's own keys in a fixed order.
// Every builder returns a new dict, so no two translation results share a step.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::intent {

namespace nb = nanobind;

nb::dict open_app(nb::handle package_name);
nb::dict tap_text(nb::handle text);
nb::dict tap_coordinates(nb::handle x, nb::handle y);
nb::dict type_text(nb::handle value);
nb::dict swipe(nb::handle start_x, nb::handle start_y, nb::handle end_x, nb::handle end_y, nb::handle duration);
nb::dict swipe(long start_x, long start_y, long end_x, long end_y, long duration);
nb::dict verify_text(nb::handle text);
nb::dict wait(nb::handle seconds);
nb::dict wait(long seconds);
nb::dict press_back();
nb::dict press_home();

// A list of steps, in the order given.
template <typename... Steps>
nb::list steps(Steps&&... each) {
    nb::list result;
    (result.append(std::forward<Steps>(each)), ...);
    return result;
}

}  // namespace orvanta::intent
