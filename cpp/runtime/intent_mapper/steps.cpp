/*
 * Builds each agent step as a new dict through one helper, action, which puts "action" ahead of
 * the keys it is given. The long overloads of swipe and wait wrap their numbers as Python ints and
 * call the handle versions.
 */
#include "runtime/intent_mapper/steps.hpp"

#include <initializer_list>
#include <utility>

namespace orvanta::intent {

namespace {

// "action" first, then the action's keys in the order given.
nb::dict action(const char* name, std::initializer_list<std::pair<const char*, nb::handle>> keys = {}) {
    nb::dict step;
    // Set first because dicts keep insertion order, so "action" leads the written step.
    step["action"] = name;
    for (const auto& [key, value] : keys) step[key] = value;
    return step;
}

}  // namespace

nb::dict open_app(nb::handle package_name) { return action("open_app", {{"packageName", package_name}}); }

nb::dict tap_text(nb::handle text) { return action("tap_text", {{"text", text}}); }

nb::dict tap_coordinates(nb::handle x, nb::handle y) { return action("tap_coordinates", {{"x", x}, {"y", y}}); }

nb::dict type_text(nb::handle value) { return action("type_text", {{"value", value}}); }

nb::dict swipe(nb::handle start_x, nb::handle start_y, nb::handle end_x, nb::handle end_y, nb::handle duration) {
    return action("swipe", {{"startX", start_x}, {"startY", start_y}, {"endX", end_x}, {"endY", end_y},
                            {"duration", duration}});
}

nb::dict swipe(long start_x, long start_y, long end_x, long end_y, long duration) {
    // For example, swipe(500, 1500, 500, 500, 500) gives action, startX 500, startY 1500, endX
    // 500, endY 500, duration 500, in that order.
    return swipe(nb::int_(start_x), nb::int_(start_y), nb::int_(end_x), nb::int_(end_y), nb::int_(duration));
}

nb::dict verify_text(nb::handle text) { return action("verify_text", {{"text", text}}); }

nb::dict wait(nb::handle seconds) { return action("wait", {{"seconds", seconds}}); }

nb::dict wait(long seconds) { return wait(nb::int_(seconds)); }

// With no keys given, the step is only {"action": "press_back"}.
nb::dict press_back() { return action("press_back"); }

nb::dict press_home() { return action("press_home"); }

}  // namespace orvanta::intent
