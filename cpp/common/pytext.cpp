#include "common/pytext.hpp"

#include <nanobind/stl/string.h>

#include <cstring>

namespace orvanta::py {

std::string str(nb::handle value) { return nb::cast<std::string>(nb::str(value)); }

std::string repr(nb::handle value) { return nb::cast<std::string>(nb::repr(value)); }

std::string format(nb::handle value, std::string_view format_spec) {
    nb::object builtins = nb::module_::import_("builtins");
    return nb::cast<std::string>(builtins.attr("format")(value, to_str(format_spec)));
}

nb::object round(nb::handle value, int ndigits) {
    nb::object builtins = nb::module_::import_("builtins");
    return builtins.attr("round")(value, ndigits);
}

nb::str to_str(std::string_view utf8) { return nb::str(utf8.data(), utf8.size()); }

nb::module_ import(const char* name) { return nb::module_::import_(name); }

void raise_os_error(int error_number, std::string_view filename) {
    nb::object builtins = nb::module_::import_("builtins");
    nb::object exc = builtins.attr("OSError")(error_number, nb::str(std::strerror(error_number)),
                                              to_str(filename));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw nb::python_error();
}

}  // namespace orvanta::py
