// Module load: the optional Tk toolkit, and the toolkit's library folders taken from the interpreter's own
// installation when the environment does not name them.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;

void load_toolkit(nb::module_& module) {
    nb::object tk = nb::none(), messagebox = nb::none(), simpledialog = nb::none(), ttk = nb::none();
    try {
        nb::object toolkit = py::import("tkinter");
        messagebox = py::import("tkinter.messagebox");
        simpledialog = py::import("tkinter.simpledialog");
        ttk = py::import("tkinter.ttk");
        tk = toolkit;
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        messagebox = simpledialog = ttk = nb::none();  // the window needs all four parts, or none of them
    }
    module.attr("tk") = tk;
    module.attr("messagebox") = messagebox;
    module.attr("simpledialog") = simpledialog;
    module.attr("ttk") = ttk;
}

namespace {

// Of the folder entries named `prefix`..., the folder for the loaded toolkit's version when there is one,
// else the last folder listed.
nb::object pick_library(nb::handle base, nb::handle names, const char* prefix, const std::string& wanted) {
    nb::module_ path = py::import("os.path");
    nb::object chosen = nb::none();
    for (nb::handle name : names) {
        std::string text = py::str(name);
        if (!text.starts_with(prefix)) continue;
        nb::object full = path.attr("join")(base, name);
        if (!truthy(path.attr("isdir")(full))) continue;
        chosen = full;
        if (text == wanted) break;
    }
    return chosen;
}

}  // namespace

void fix_toolkit_library(nb::module_& module) {
    ignore_ordinary([&] {
        nb::module_ os = py::import("os");
        nb::object base = os.attr("path").attr("join")(py::import("sys").attr("base_prefix"), "tcl");
        if (!truthy(os.attr("path").attr("exists")(base))) return;
        nb::object names = os.attr("listdir")(base);
        nb::object tk = module.attr("tk");
        std::string tcl_wanted, tk_wanted;
        if (!tk.is_none()) {
            tcl_wanted = "tcl" + py::str(tk.attr("TclVersion"));
            tk_wanted = "tk" + py::str(tk.attr("TkVersion"));
        }
        nb::object environ = os.attr("environ");
        struct Library {
            const char* variable;
            const char* prefix;
            const std::string& wanted;
        };
        for (const Library& library : {Library{"TCL_LIBRARY", "tcl8.", tcl_wanted},
                                       Library{"TK_LIBRARY", "tk8.", tk_wanted}}) {
            if (truthy(environ.attr("__contains__")(library.variable))) continue;  // the user's choice stays
            nb::object folder = pick_library(base, names, library.prefix, library.wanted);
            if (!folder.is_none()) environ[library.variable] = folder;
        }
    });
}

}  // namespace orvanta::recorder
