// Watermark: one diagonal row of "CONFIDENTIAL | User: ... | Host: ... | <time>" items on a canvas.
#include "common/binding.hpp"
#include "common/clock.hpp"
#include "common/pytext.hpp"
#include "utils/privacy_shield/shield.hpp"

namespace orvanta::privacy {

using namespace orvanta::binding;
using namespace nb::literals;

namespace {

// The login name of the user running the program: the account of the process's user id where the system has
// a user database, else what the environment says (getpass).
nb::object login_name() {
    try {
        nb::object uid = py::import("os").attr("getuid")();
        return py::import("pwd").attr("getpwuid")(uid).attr("pw_name");
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ImportError) && !error.matches(PyExc_AttributeError) &&
            !error.matches(PyExc_KeyError))
            throw;
    }
    return py::import("getpass").attr("getuser")();
}

nb::object watermark_text() {
    nb::object user = login_name();
    nb::object host = py::import("socket").attr("gethostname")();
    nb::module_ time = py::import("time");
    nb::object now = time.attr("strftime")("%Y-%m-%d %H:%M:%S", time.attr("localtime")(clock::time()));
    return py::to_str("CONFIDENTIAL | User: " + py::str(user) + " | Host: " + py::str(host) + " | " + py::str(now));
}

}  // namespace

void apply_watermark(nb::handle self, nb::handle parent_canvas) {
    nb::object text = watermark_text();
    if (!parent_canvas.is_none()) {
        self.attr("_draw_watermark_text")(parent_canvas, text);
        log("info", "Watermark applied to custom Canvas.");
        return;
    }
    nb::object root = field(self, "root");
    nb::object canvas = field(self, "_watermark_canvas");
    nb::module_ tk = tkinter();
    if (canvas.is_none() || !truthy(canvas.attr("winfo_exists")())) {
        canvas = tk.attr("Canvas")(root, "bg"_a = root.attr("cget")("bg"), "highlightthickness"_a = 0);
        set_field(self, "_watermark_canvas", canvas);
    }
    canvas.attr("place")("x"_a = 0, "y"_a = 0, "relwidth"_a = 1, "relheight"_a = 1);
    // Canvas.lower moves canvas items; the widget itself goes beneath its siblings through Misc.lower.
    tk.attr("Misc").attr("lower")(canvas);
    self.attr("_draw_watermark_text")(canvas, text);
    log("info", "Watermark applied to background overlay Canvas.");
}

void draw_watermark_text(nb::handle, nb::handle canvas, nb::handle text) {
    canvas.attr("delete")("watermark");
    canvas.attr("update_idletasks")();
    long long width = nb::cast<long long>(canvas.attr("winfo_width")());
    long long height = nb::cast<long long>(canvas.attr("winfo_height")());
    if (width <= 1) width = 500;   // not laid out yet
    if (height <= 1) height = 400;
    nb::object create_text = canvas.attr("create_text");
    nb::tuple font = nb::make_tuple("Helvetica", 10, "italic");
    for (long long offset = -height; offset < width; offset += 200)
        create_text(offset + 100, offset + 150, "text"_a = text, "fill"_a = "#888888", "angle"_a = 30,
                    "font"_a = font, "tags"_a = "watermark", "state"_a = "disabled");
}

}  // namespace orvanta::privacy
