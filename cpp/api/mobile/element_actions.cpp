// Queued actions for elements, gestures, scrolling and waits.
#include "bindings.hpp"
#include "queued.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

// An edge swipe: calls the object's own `swipe` with fixed device coordinates and the default duration.
void def_edge_swipe(nb::class_<Mobile>& cls, const char* method, int x1, int y1, int x2, int y2, const char* doc) {
    cls.def(method, [x1, y1, x2, y2](nb::handle_t<Mobile> self) -> nb::object {
        self.attr("swipe")(x1, y1, x2, y2);
        return nb::borrow(self);
    }, doc);
}

// A wait on one element for one condition, queued as a WaitElementCommand.
void def_element_wait(nb::class_<Mobile>& cls, const char* method, const char* condition, const char* doc) {
    cls.def(method, [condition](nb::handle_t<Mobile> self, nb::object target, nb::object timeout) -> nb::object {
        enqueue(context_of(self), "WaitElementCommand", target, condition, timeout);
        return nb::borrow(self);
    }, "target"_p, "timeout"_p = 30, doc);
}

}  // namespace

void bind_element_actions(Classes& classes) {
    auto& cls = classes.mobile;

    def_record<2>(cls, "find_by_image_click", "ImageClickCommand", "template_path"_p, "threshold"_p = 0.8,
                  "Finds an element by image template and clicks it.");
    cls.def("find_element", [](nb::handle_t<Mobile> self, nb::object target) {
        return self.attr("wait_for_element")(target);
    }, "target"_p, "Waits until the element is present (up to 30 s) and returns the Mobile.");
    cls.def("find_elements", [](nb::handle_t<Mobile> self, nb::object type_str) {
        return self.attr("list_elements")(type_str);
    }, "type_str"_p = "button", "Alias for listing elements.");
    def_record<1>(cls, "tap", "TapCommand", "target"_p, "Taps the element that the locator names.");
    def_record<1>(cls, "double_tap", "DoubleTapCommand", "target"_p, "Performs a double tap on the target.");
    def_alias<1>(cls, "double_click", "double_tap", "target"_p, "Alias for double_tap().");
    cls.def("long_press", [](nb::handle_t<Mobile> self, nb::object target, nb::object duration) -> nb::object {
        enqueue(context_of(self), "LongPressCommand", target, "duration"_a = duration);
        return nb::borrow(self);
    }, "target"_p, "duration"_p = 1000, "Performs a long press for the specified duration (ms).");
    def_record<2>(cls, "fill", "FillCommand", "target"_p, "value"_p, "Types the value into the element.");
    def_alias<2>(cls, "set_text", "fill", "target"_p, "value"_p, "Alias for fill().");
    def_record<1>(cls, "clear", "ClearCommand", "target"_p);
    def_alias<1>(cls, "clear_text", "clear", "target"_p, "Alias for clear().");
    def_record<1>(cls, "visible", "VisibleCommand", "target"_p);

    def_record<5>(cls, "swipe", "SwipeCommand", "x1"_p, "y1"_p, "x2"_p, "y2"_p, "duration"_p = 300);
    def_edge_swipe(cls, "open_notifications", 200, 10, 200, 1000,
                   "Swipes top-to-bottom from the left/center to open notifications.");
    def_edge_swipe(cls, "open_widgets", 800, 10, 800, 1000,
                   "Swipes top-to-bottom from the right side to open widgets/control center.");
    def_edge_swipe(cls, "open_quick_settings", 540, 10, 540, 1000,
                   "Swipes top-to-bottom from the center to open quick settings/notifications.");
    def_edge_swipe(cls, "swipe_right", 100, 1000, 900, 1000, "Performs a left-to-right horizontal swipe.");
    def_edge_swipe(cls, "swipe_left", 900, 1000, 100, 1000, "Performs a right-to-left horizontal swipe.");
    def_record<1>(cls, "wait_for_loader_disappear", "LoaderWaitCommand", "timeout"_p = 30,
                  "Waits until ProgressBars or 'Loading' indicators disappear.");
    def_record<1>(cls, "wait_for_page_ready", "PageReadyCommand", "timeout"_p = 30,
                  "Waits until the UI stops changing for at least 1 second.");
    cls.def("scroll_down", [](nb::handle_t<Mobile> self) -> nb::object {
        enqueue(context_of(self), "ScrollCommand", "down");
        return nb::borrow(self);
    });
    cls.def("scroll_up", [](nb::handle_t<Mobile> self) -> nb::object {
        enqueue(context_of(self), "ScrollCommand", "up");
        return nb::borrow(self);
    });
    def_record<2>(cls, "scroll_to_text", "ScrollToCommand", "target"_p, "direction"_p = "down",
                  "Scrolls in the direction until the text is on screen.");
    def_alias<2>(cls, "scroll_to_element", "scroll_to_text", "target"_p, "direction"_p = "down",
                 "Alias for scroll_to_text().");
    def_record<0>(cls, "pinch", "PinchCommand", "Performs a two-finger pinch (zoom out).");
    def_record<0>(cls, "zoom", "ZoomCommand", "Performs a two-finger spread (zoom in).");
    def_record<2>(cls, "drag_and_drop", "DragAndDropCommand", "source"_p, "target"_p,
                  "Drags an element from source to target.");
    def_record<4>(cls, "flick", "FlickCommand", "x1"_p, "y1"_p, "x2"_p, "y2"_p, "Performs a fast swipe/flick.");
    def_record<2>(cls, "multi_touch", "MultiTouchCommand", "points"_p, "duration"_p = 300,
                  "Performs a touch gesture over the given (x, y) points.");
    def_record<2>(cls, "wait_for", "WaitCommand", "condition"_p, "timeout"_p = 30);
    def_element_wait(cls, "wait_for_element", "visible", "Waits until the element is present in the hierarchy.");
    def_element_wait(cls, "wait_until_visible", "visible", "Waits until the element is visible on screen.");
    def_element_wait(cls, "wait_until_clickable", "clickable", "Waits until the element can be tapped.");
    def_element_wait(cls, "wait_until_gone", "gone", "Waits until the element is no longer present in the hierarchy.");
}

}  // namespace orvanta::mobile
