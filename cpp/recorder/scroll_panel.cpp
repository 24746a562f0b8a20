// The scrollable panel of the inspector and action columns: a viewport canvas showing one content frame as a
// window item, scrolled by the mouse wheel only (no scrollbar widget).
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/layout.hpp"

namespace orvanta::recorder::layout {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// One wheel turn: walks from the widget under the pointer up its parents; at the panel's content frame or
// canvas it scrolls the canvas by int(-delta / 120) units (true division, truncated toward zero, so a turn of
// less than one notch moves nothing) and stops. A widget that is not the window's (no parent link) ends the walk.
void route_wheel(nb::handle canvas, nb::handle inner, nb::handle start, nb::handle delta) {
    nb::object widget = nb::borrow(start);
    while (!widget.is_none()) {
        if (widget.is(inner) || widget.is(canvas)) {
            if (!delta.equal(nb::int_(0)))
                canvas.attr("yview_scroll")(py::to_int(nb::int_(-1) * (nb::borrow(delta) / nb::int_(120))), "units");
            return;
        }
        widget = nb::getattr(widget, "master", nb::none());
    }
}

// X11 delivers wheel notches as presses of buttons 4 (away from the user) and 5, without a delta: they count
// as the deltas +120 and -120 of one notch.
constexpr std::pair<const char*, int> kWheelButtons[] = {{"<Button-4>", 120}, {"<Button-5>", -120}};

}  // namespace

nb::object wire_scroll_panel(nb::handle canvas_handle, nb::handle inner_handle, nb::handle window_item_handle,
                             nb::handle bind_through, bool add, const char* handler_name) {
    nb::object canvas = nb::borrow(canvas_handle), inner = nb::borrow(inner_handle);
    nb::object window_item = nb::borrow(window_item_handle);

    // The scroll range follows the content's height; the content is always as wide as the viewport.
    inner.attr("bind")("<Configure>", nb::cpp_function([canvas](nb::handle) {
                           canvas.attr("configure")("scrollregion"_a = canvas.attr("bbox")("all"));
                       }));
    canvas.attr("bind")("<Configure>", nb::cpp_function([canvas, window_item](nb::handle event) {
                            canvas.attr("itemconfigure")(window_item, "width"_a = event.attr("width"));
                        }));

    nb::object mode = add ? nb::object(nb::str("+")) : nb::none();
    nb::object wheel = nb::cpp_function(
        [canvas, inner](nb::handle event) { route_wheel(canvas, inner, event.attr("widget"), event.attr("delta")); },
        nb::name(handler_name), "event"_p);
    bind_through.attr("bind_all")("<MouseWheel>", wheel, mode);
    for (const auto& [sequence, delta] : kWheelButtons) {
        nb::object notch = nb::int_(delta);
        bind_through.attr("bind_all")(sequence, nb::cpp_function([canvas, inner, notch](nb::handle event) {
                                          route_wheel(canvas, inner, event.attr("widget"), notch);
                                      }),
                                      mode);
    }
    return wheel;
}

}  // namespace orvanta::recorder::layout
