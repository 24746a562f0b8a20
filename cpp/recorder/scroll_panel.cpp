// The scrollable panel of the inspector and action columns: a viewport canvas showing one content frame as a
// window item, scrolled by the mouse wheel and by a scrollbar that shows while the content is taller than the
// viewport.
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

namespace {

// The scrollbar stands at the viewport's right while the content (below its offset in the canvas) is taller
// than the viewport, and is gone, the view back at the top, while it all fits. The content's height does not
// depend on its width, so showing the bar never changes whether it is needed.
void fit_scrollbar(nb::handle canvas, nb::handle inner, nb::handle window_item, nb::handle scrollbar) {
    nb::object top = canvas.attr("coords")(window_item)[1];
    double content = nb::cast<double>(inner.attr("winfo_reqheight")()) + nb::cast<double>(top);
    long viewport = nb::cast<long>(canvas.attr("winfo_height")());
    bool needed = viewport > 1 && content > static_cast<double>(viewport);
    bool shown = truthy(scrollbar.attr("winfo_manager")());
    if (needed && !shown) {
        scrollbar.attr("pack")("side"_a = "right", "fill"_a = "y", "before"_a = canvas);
    } else if (!needed && shown) {
        scrollbar.attr("pack_forget")();
        canvas.attr("yview_moveto")(0);
    }
}

}  // namespace

void leave_wheel_to_panels(nb::handle root) {
    for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) root.attr("bind_class")("TCombobox", sequence, "");
}

nb::object wire_scroll_panel(nb::handle tk, nb::handle canvas_handle, nb::handle inner_handle,
                             nb::handle window_item_handle, nb::handle bind_through, bool add,
                             const char* handler_name) {
    nb::object canvas = nb::borrow(canvas_handle), inner = nb::borrow(inner_handle);
    nb::object window_item = nb::borrow(window_item_handle);
    nb::object scrollbar = tk.attr("Scrollbar")(canvas.attr("master"), "orient"_a = "vertical",
                                                "command"_a = canvas.attr("yview"));
    canvas.attr("configure")("yscrollcommand"_a = scrollbar.attr("set"));

    // The scroll range follows the content's height; the content is always as wide as the viewport.
    inner.attr("bind")("<Configure>", nb::cpp_function([canvas, inner, window_item, scrollbar](nb::handle) {
                           canvas.attr("configure")("scrollregion"_a = canvas.attr("bbox")("all"));
                           fit_scrollbar(canvas, inner, window_item, scrollbar);
                       }));
    canvas.attr("bind")("<Configure>", nb::cpp_function([canvas, inner, window_item, scrollbar](nb::handle event) {
                            canvas.attr("itemconfigure")(window_item, "width"_a = event.attr("width"));
                            fit_scrollbar(canvas, inner, window_item, scrollbar);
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
    return scrollbar;
}

}  // namespace orvanta::recorder::layout
