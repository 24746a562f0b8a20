/*
 * Provides shared helpers for the widgets drawn on a Tk canvas: reading and popping keyword
 * options, calling tkinter.Canvas's __init__ and configure directly with merged keyword dicts,
 * binding events to methods looked up at event time, and adding the config, configure and cget
 * methods to a class namespace. The config method hands each call's keywords to the class's own
 * callback first, which removes its own options; the rest go to the canvas, and the widget
 * repaints through _draw.
 */
#include "recorder/widgets.hpp"

#include <string>

#include "common/binding.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"

namespace orvanta::recorder::widgets {

using namespace orvanta::binding;

nb::object pop(nb::dict options, const char* key, nb::handle fallback) {
    return options.attr("pop")(key, fallback);
}

bool has(nb::dict options, const char* key) { return options.contains(key); }

void init_canvas(nb::handle tk, nb::handle self, nb::handle parent, nb::dict fixed, nb::dict options) {
    nb::dict all;
    // The fixed options go in first, so an option the caller repeats fails with a TypeError; for
    // example, a fixed highlightthickness given again in options raises one.
    for (auto [key, value] : fixed) all[key] = value;
    for (auto [key, value] : options) {
        if (all.contains(key)) {
            std::string message = "tkinter.Canvas.__init__() got multiple values for keyword argument '" +
                                  py::str(key) + "'";
            py::raise(PyExc_TypeError, message);
        }
        all[key] = value;
    }
    nb::object init = tk.attr("Canvas").attr("__init__");
    // PyObject_Call passes the merged dict as the keyword arguments; it returns a new reference,
    // which is released here, or null after raising.
    PyObject* result = PyObject_Call(init.ptr(), nb::make_tuple(self, parent).ptr(), all.ptr());
    if (!result) throw nb::python_error();
    Py_DECREF(result);
}

void configure_canvas(nb::handle tk, nb::handle self, nb::dict options) {
    // An empty call would return the option table instead of setting anything, so it is skipped.
    if (options.size() == 0) return;
    nb::object configure = tk.attr("Canvas").attr("configure");
    PyObject* result = PyObject_Call(configure.ptr(), nb::make_tuple(self).ptr(), options.ptr());
    if (!result) throw nb::python_error();
    Py_DECREF(result);
}

void bind_method(nb::handle widget, const char* sequence, const char* method, bool pass_event) {
    nb::object owner = nb::borrow(widget);
    std::string name = method;
    widget.attr("bind")(sequence, nb::cpp_function([owner, name, pass_event](nb::handle event) -> nb::object {
        // The method is looked up when each event arrives, so a method replaced on the object
        // later is the one that runs.
        nb::object handler = owner.attr(name.c_str());
        return pass_event ? handler(event) : handler();
    }));
}

void add_option_methods(nb::dict ns, nb::handle tk_handle, TakeOwn take_own, OwnValue own_value) {
    using namespace nb::literals;
    nb::object tk = nb::borrow(tk_handle);
    nb::object config = pyclass::method(
        "config",
        [tk, take_own](nb::handle self, nb::kwargs kw) {
            nb::dict options = nb::borrow<nb::dict>(kw);
            take_own(self, options);
            configure_canvas(tk, self, options);
            // The widget repaints after every config call, even when every option was its own.
            self.attr("_draw")();
        },
        "kw"_a, nb::sig("def config(self, **kw: object) -> None"));
    ns["config"] = config;
    ns["configure"] = config;
    ns["cget"] = pyclass::method(
        "cget",
        [tk, own_value](nb::handle self, nb::handle key) -> nb::object {
            // A key that is not a str, or an own_value result that holds no object, is passed on
            // to Canvas.cget.
            if (nb::isinstance<nb::str>(key)) {
                nb::object value = own_value(self, py::str(key));
                if (value.is_valid()) return value;
            }
            return tk.attr("Canvas").attr("cget")(self, key);
        },
        "key"_p, nb::sig("def cget(self, key: str) -> object"));
}

bool text_equals(nb::handle value, const char* text) { return nb::str(value).equal(nb::str(text)); }

}  // namespace orvanta::recorder::widgets
