// _setup_layout builds the whole window in one pass on the Tk thread. It starts with the palette, the
// themed-widget styles, the two canvas-drawn widget classes and style_btn, builds the four columns
// (layout.hpp), and ends with the theme pass and the first execution pointer.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/layout.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

void setup_layout(nb::handle self) {
    nb::object root = field(self, "root");
    nb::object tk = this_module.attr("tk");
    nb::dict theme = palette();
    set_field(self, "ui_theme", theme);
    configure_styles(root, theme);
    root.attr("configure")("bg"_a = colour(theme, "bg"));

    nb::object rounded_button = make_rounded_button_class(theme, tk);
    nb::object remote_pad = make_remote_pad_class(theme, tk);
    set_field(self, "RoundedButton", rounded_button);
    set_field(self, "RemotePad", remote_pad);
    nb::object style_btn = make_style_btn(theme, rounded_button);

    layout::Layout columns{nb::borrow(self), root,           tk,         this_module.attr("ttk"), theme,
                           rounded_button,   remote_pad,     style_btn,  nb::list(),             nb::list(),
                           nb::list()};
    layout::build_inspector_column(columns);
    layout::build_action_column(columns);
    layout::build_editor_column(columns);

    self.attr("_apply_modern_widget_theme")();
    self.attr("set_pointer")(1);
}

}  // namespace

void bind_layout(nb::class_<VisualRecorder>& cls) {
    cls.def("_setup_layout", &setup_layout, nb::sig("def _setup_layout(self) -> None"))
        .def("_apply_modern_widget_theme", &apply_modern_widget_theme,
             nb::sig("def _apply_modern_widget_theme(self) -> None"));
}

}  // namespace orvanta::recorder
