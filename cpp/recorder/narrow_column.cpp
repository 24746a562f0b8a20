// Keeping the editor column usable when the window is narrow: the run bar's buttons wrap onto more rows, and
// the editor, its gutter and the console take smaller sizes below 430 pixels.
#include <algorithm>
#include <memory>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/layout.hpp"

namespace orvanta::recorder::layout {

using namespace orvanta::binding;
using namespace nb::literals;

void arrange_wrapped_buttons(nb::handle root, nb::handle container_handle, nb::list buttons, long min_cell_width) {
    nb::object container = nb::borrow(container_handle);
    // A uniform group of this container alone: the used columns share its width equally.
    nb::str group = py::to_str(py::str(py::import("builtins").attr("id")(container)) + "_buttons");
    auto columns_placed = std::make_shared<long>(0);  // 0 until the first arrangement

    nb::object arrange = nb::cpp_function(
        [container, buttons, min_cell_width, group, columns_placed](nb::handle) {
            long width = std::max(nb::cast<long>(container.attr("winfo_width")()), min_cell_width);
            long count = static_cast<long>(buttons.size());
            long columns = std::max(1L, std::min(count, width / min_cell_width));
            if (columns == *columns_placed) return;  // a resize within the same count re-places nothing
            *columns_placed = columns;
            nb::object configure_column = container.attr("grid_columnconfigure");
            for (long column = 0; column < count; ++column) configure_column(column, "weight"_a = 0, "uniform"_a = "");
            for (long column = 0; column < columns; ++column)
                configure_column(column, "weight"_a = 1, "uniform"_a = group);
            for (long index = 0; index < count; ++index) {
                nb::object button = buttons[index];
                button.attr("grid_forget")();
                button.attr("grid")("row"_a = index / columns, "column"_a = index % columns, "padx"_a = 5,
                                    "pady"_a = 4, "sticky"_a = "ew");
            }
        },
        nb::name("arrange"), "event"_p = nb::none());
    container.attr("bind")("<Configure>", arrange);
    root.attr("after")(0, arrange);
}

nb::object make_adjust_editor_compact_mode(nb::handle self_handle) {
    nb::object self = nb::borrow(self_handle);
    return nb::cpp_function(
        [self](nb::handle) {
            long width = nb::cast<long>(field(self, "idle_frame").attr("winfo_width")());
            bool compact = width != 0 && width < 430;  // 0: not measured yet
            field(self, "output_console").attr("configure")("height"_a = compact ? 8 : 12);
            field(self, "record_log").attr("configure")("width"_a = compact ? 36 : 48, "height"_a = compact ? 10 : 14);
            field(self, "gutter").attr("configure")("height"_a = compact ? 10 : 14);
        },
        nb::name("adjust_editor_compact_mode"), "event"_p = nb::none());
}

}  // namespace orvanta::recorder::layout
