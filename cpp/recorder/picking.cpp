// Picking on the screenshot canvas: the hover box follows the smallest element under the pointer, a click lists
// every element under the point smallest first and selects the first, and a choice in the candidate list makes
// that element the selection and the anchor of the locator proposals.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/inspector.hpp"

namespace orvanta::recorder::inspector {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// int(scale * canvas coordinate): device pixels, truncated toward zero.
int64_t device_coordinate(nb::handle scale, nb::handle canvas_value) {
    nb::object product = nb::steal(PyNumber_Multiply(scale.ptr(), canvas_value.ptr()));
    if (!product.is_valid()) throw nb::python_error();
    nb::object whole = py::to_int(product);
    long long value = PyLong_AsLongLong(whole.ptr());
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    return value;
}

nb::list find_elements_at(nb::handle self, nb::handle x, nb::handle y) {
    int64_t dx = device_coordinate(field(self, "scale_x"), x);
    int64_t dy = device_coordinate(field(self, "scale_y"), y);
    Tree tree(self);
    return tree.as_list(tree.hits(dx, dy));
}

void on_canvas_hover(nb::handle self, nb::handle event) {
    nb::object hits = self.attr("find_elements_at")(event.attr("x"), event.attr("y"));
    field(self, "canvas").attr("delete")("hover_box");
    if (nb::len(hits) > 0) draw_box(self, hits[0], "hover_box", "#FF4444", 2);
}

void on_canvas_click(nb::handle self, nb::handle event) {
    nb::object matches = self.attr("find_elements_at")(event.attr("x"), event.attr("y"));
    set_field(self, "clicked_matches", matches);
    set_field(self, "_programmatic_row", nb::none());
    field(self, "canvas").attr("delete")("selection_box");
    nb::object list = field(self, "list_elements");
    list.attr("delete")(0, "end");
    field(self, "list_locators").attr("delete")(0, "end");
    if (nb::len(matches) > 0) {
        for (nb::handle element : matches) list.attr("insert")("end", element_label(element));
        list.attr("selection_set")(0);
        self.attr("on_element_selected")(nb::none());
        return;
    }
    set_field(self, "selected_element", nb::none());
    self.attr("update_properties_panel")(nb::none());
    set_element_actions_enabled(self, false);
    self.attr("update_navigation_buttons")();
}

// The element a candidate row stands for. After tree navigation the list shows one row for the navigated
// element while clicked_matches still holds the last click's candidates: that row stands for the element it
// shows. A row past the end of the candidates stands for nothing.
nb::object element_of_row(nb::handle self, long row) {
    nb::object shown = nb::getattr(self, "_programmatic_row", nb::none());
    if (!shown.is_none() && row == 0 && nb::len(field(self, "list_elements").attr("get")(0, "end")) == 1)
        return shown;
    nb::object matches = field(self, "clicked_matches");
    if (row < 0 || row >= static_cast<long>(nb::len(matches))) return nb::none();
    return matches[row];
}

void on_element_selected(nb::handle self, nb::handle) {
    nb::object chosen = field(self, "list_elements").attr("curselection")();
    if (nb::len(chosen) == 0) return;
    nb::object element = element_of_row(self, nb::cast<long>(py::to_int(chosen[0])));
    if (element.is_none()) return;
    set_field(self, "selected_element", element);
    set_field(self, "selected_anchor_element", element);
    draw_box(self, element, "selection_box", "#00FFFF", 3);
    self.attr("update_properties_panel")(element);
    self.attr("populate_locators")(element);
    set_element_actions_enabled(self, true);
    self.attr("update_navigation_buttons")();
}

}  // namespace

void bind_picking(nb::class_<VisualRecorder>& cls) {
    cls.def("find_elements_at", &find_elements_at, "x"_p, "y"_p,
            nb::sig("def find_elements_at(self, x: int, y: int) -> list"),
            "Elements whose bounds hold the canvas point (edges included), smallest area first.")
        .def("on_canvas_hover", &on_canvas_hover, "event"_p, nb::sig("def on_canvas_hover(self, event: object) -> None"))
        .def("on_canvas_click", &on_canvas_click, "event"_p, nb::sig("def on_canvas_click(self, event: object) -> None"))
        .def("on_element_selected", &on_element_selected, "event"_p = nb::none(),
             nb::sig("def on_element_selected(self, event: object = None) -> None"));
}

}  // namespace orvanta::recorder::inspector
