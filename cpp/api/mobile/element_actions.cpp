// Queued actions for elements, gestures, scrolling and waits.
#include "bindings.hpp"
#include "queued.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

// An edge swipe: calls the object's own `swipe` with fixed device coordinates and the default duration.
void def_edge_swipe(nb::class_<Mobile>& cls, const char* method, int x1, int y1, int x2, int y2, const char* doc) {
    // The four coordinates are captured by value. The swipe runs through the object's own swipe
    // attribute, so it gets that binding's default duration of 300.
    cls.def(method, [x1, y1, x2, y2](nb::handle_t<Mobile> self) -> nb::object {
        // For example, open_notifications calls swipe(200, 10, 200, 1000), a vertical drag at
        // x=200 from y=10 down to y=1000. These are fixed pixel values whatever the screen size.
        self.attr("swipe")(x1, y1, x2, y2);
        return nb::borrow(self);
    }, doc, nb::sig(signature(method, "(self) -> Mobile").c_str()));
}

// A wait on one element for one condition, queued as a WaitElementCommand.
void def_element_wait(nb::class_<Mobile>& cls, const char* method, const char* condition, const char* doc) {
    // The condition is a captured string literal. Target, condition and timeout are queued
    // positionally, and timeout defaults to 30.
    cls.def(method, [condition](nb::handle_t<Mobile> self, nb::object target, nb::object timeout) -> nb::object {
        enqueue(context_of(self), "WaitElementCommand", target, condition, timeout);
        return nb::borrow(self);
    }, "target"_p, "timeout"_p = 30, doc,
       nb::sig(signature(method, "(self, target: str, timeout: float = 30) -> Mobile").c_str()));
}

}  // namespace

void bind_element_actions(Classes& classes) {
    auto& cls = classes.mobile;

    // The match threshold defaults to 0.8.
    def_record<2>(cls, "find_by_image_click", "ImageClickCommand", "template_path"_p, "threshold"_p = 0.8,
                  "Finds an element by image template and clicks it.",
        nb::sig("def find_by_image_click(self, template_path: str, threshold: float = 0.8) -> Mobile"));
    // This forwards to wait_for_element with that method's defaults, condition "visible" and a
    // 30-second timeout. It returns what that method returns.
    cls.def("find_element", [](nb::handle_t<Mobile> self, nb::object target) {
        return self.attr("wait_for_element")(target);
    }, "target"_p, "Waits until the element is present (up to 30 s) and returns the Mobile.",
        nb::sig("def find_element(self, target: str) -> Mobile"));
    // This returns whatever list_elements returns for the type, with "button" as the default type.
    cls.def("find_elements", [](nb::handle_t<Mobile> self, nb::object type_str) {
        return self.attr("list_elements")(type_str);
    }, "type_str"_p = "button", "Alias for listing elements.",
        nb::sig("def find_elements(self, type_str: str = 'button') -> list[str]"));
    def_record<1>(cls, "tap", "TapCommand", "target"_p, "Taps the element that the locator names.",
        nb::sig("def tap(self, target: str) -> Mobile"));
    def_record<1>(cls, "double_tap", "DoubleTapCommand", "target"_p, "Performs a double tap on the target.",
        nb::sig("def double_tap(self, target: str) -> Mobile"));
    def_alias<1>(cls, "double_click", "double_tap", "target"_p, "Alias for double_tap().",
        nb::sig("def double_click(self, target: str) -> Mobile"));
    // The duration is given in milliseconds, defaults to 1000, and is passed as a keyword after
    // the positional target.
    cls.def("long_press", [](nb::handle_t<Mobile> self, nb::object target, nb::object duration) -> nb::object {
        enqueue(context_of(self), "LongPressCommand", target, "duration"_a = duration);
        return nb::borrow(self);
    }, "target"_p, "duration"_p = 1000, "Performs a long press for the specified duration (ms).",
        nb::sig("def long_press(self, target: str, duration: int = 1000) -> Mobile"));
    def_record<2>(cls, "fill", "FillCommand", "target"_p, "value"_p, "Types the value into the element.",
        nb::sig("def fill(self, target: str, value: str) -> Mobile"));
    def_alias<2>(cls, "set_text", "fill", "target"_p, "value"_p, "Alias for fill().",
        nb::sig("def set_text(self, target: str, value: str) -> Mobile"));
    def_record<1>(cls, "clear", "ClearCommand", "target"_p,
        nb::sig("def clear(self, target: str) -> Mobile"));
    def_alias<1>(cls, "clear_text", "clear", "target"_p, "Alias for clear().",
        nb::sig("def clear_text(self, target: str) -> Mobile"));
    def_record<1>(cls, "visible", "VisibleCommand", "target"_p,
        nb::sig("def visible(self, target: str) -> Mobile"));

    // The 300 default is the duration that every edge swipe below relies on.
    def_record<5>(cls, "swipe", "SwipeCommand", "x1"_p, "y1"_p, "x2"_p, "y2"_p, "duration"_p = 300,
        nb::sig("def swipe(self, x1: int, y1: int, x2: int, y2: int, duration: int = 300) -> Mobile"));
    // The three vertical swipes differ only in their x position, 200, 800 and 540, and all run
    // from y=10 to y=1000.
    def_edge_swipe(cls, "open_notifications", 200, 10, 200, 1000,
                   "Swipes top-to-bottom from the left/center to open notifications.");
    def_edge_swipe(cls, "open_widgets", 800, 10, 800, 1000,
                   "Swipes top-to-bottom from the right side to open widgets/control center.");
    def_edge_swipe(cls, "open_quick_settings", 540, 10, 540, 1000,
                   "Swipes top-to-bottom from the center to open quick settings/notifications.");
    // The horizontal swipes run along y=1000 between x=100 and x=900, in opposite directions.
    def_edge_swipe(cls, "swipe_right", 100, 1000, 900, 1000, "Performs a left-to-right horizontal swipe.");
    def_edge_swipe(cls, "swipe_left", 900, 1000, 100, 1000, "Performs a right-to-left horizontal swipe.");
    def_record<1>(cls, "wait_for_loader_disappear", "LoaderWaitCommand", "timeout"_p = 30,
                  "Waits until ProgressBars or 'Loading' indicators disappear.",
        nb::sig("def wait_for_loader_disappear(self, timeout: float = 30) -> Mobile"));
    def_record<1>(cls, "wait_for_page_ready", "PageReadyCommand", "timeout"_p = 30,
                  "Waits until the UI stops changing for at least 1 second.",
        nb::sig("def wait_for_page_ready(self, timeout: float = 30) -> Mobile"));
    // The direction is passed as the only argument, with no distance, so each call queues one
    // ScrollCommand.
    cls.def("scroll_down", [](nb::handle_t<Mobile> self) -> nb::object {
        enqueue(context_of(self), "ScrollCommand", "down");
        return nb::borrow(self);
    },
        nb::sig("def scroll_down(self) -> Mobile"));
    cls.def("scroll_up", [](nb::handle_t<Mobile> self) -> nb::object {
        enqueue(context_of(self), "ScrollCommand", "up");
        return nb::borrow(self);
    },
        nb::sig("def scroll_up(self) -> Mobile"));
    // Direction defaults to "down"; the alias below repeats that same default.
    def_record<2>(cls, "scroll_to_text", "ScrollToCommand", "target"_p, "direction"_p = "down",
                  "Scrolls in the direction until the text is on screen.",
        nb::sig("def scroll_to_text(self, target: str, direction: str = 'down') -> Mobile"));
    def_alias<2>(cls, "scroll_to_element", "scroll_to_text", "target"_p, "direction"_p = "down",
                 "Alias for scroll_to_text().",
        nb::sig("def scroll_to_element(self, target: str, direction: str = 'down') -> Mobile"));
    def_record<0>(cls, "pinch", "PinchCommand", "Performs a two-finger pinch (zoom out).",
        nb::sig("def pinch(self) -> Mobile"));
    def_record<0>(cls, "zoom", "ZoomCommand", "Performs a two-finger spread (zoom in).",
        nb::sig("def zoom(self) -> Mobile"));
    def_record<2>(cls, "drag_and_drop", "DragAndDropCommand", "source"_p, "target"_p,
                  "Drags an element from source to target.",
        nb::sig("def drag_and_drop(self, source: str, target: str) -> Mobile"));
    def_record<4>(cls, "flick", "FlickCommand", "x1"_p, "y1"_p, "x2"_p, "y2"_p, "Performs a fast swipe/flick.",
        nb::sig("def flick(self, x1: int, y1: int, x2: int, y2: int) -> Mobile"));
    // The points are passed as given, with a 300 default duration.
    def_record<2>(cls, "multi_touch", "MultiTouchCommand", "points"_p, "duration"_p = 300,
                  "Performs a touch gesture over the given (x, y) points.",
        nb::sig("def multi_touch(self, points: list[tuple[int, int]], duration: int = 300) -> Mobile"));
    // The condition is a free string queued with the timeout, unlike def_element_wait, which fixes
    // the condition per method.
    def_record<2>(cls, "wait_for", "WaitCommand", "condition"_p, "timeout"_p = 30,
        nb::sig("def wait_for(self, condition: str, timeout: float = 30) -> Mobile"));
    // wait_for_element and wait_until_visible both queue the condition "visible", so they produce
    // identical records even though their docstrings differ.
    def_element_wait(cls, "wait_for_element", "visible", "Waits until the element is present in the hierarchy.");
    def_element_wait(cls, "wait_until_visible", "visible", "Waits until the element is visible on screen.");
    def_element_wait(cls, "wait_until_clickable", "clickable", "Waits until the element can be tapped.");
    // wait_until_gone queues the condition "gone" with the same 30-second default timeout.
    def_element_wait(cls, "wait_until_gone", "gone", "Waits until the element is no longer present in the hierarchy.");
}

}  // namespace orvanta::mobile
