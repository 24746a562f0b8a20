// Bound methods of the package's classes written as Python writes its own: pytest's report of a failed
// assertion on a query then reads "<bound method Mobile.is_visible of <...Mobile object at 0x...>>('OK')"
// instead of "<nanobind.nb_bound_method object at 0x...>('OK')".
#include "method_repr.hpp"

#include "common/pytext.hpp"

namespace nb = nanobind;

namespace orvanta::method_repr {
namespace {

// Python's own form (Objects/classobject.c): <bound method {qualified name} of {repr of the instance}>.
PyObject* bound_method_repr(PyObject* method) {
    try {
        nb::handle self = method;
        nb::object function = self.attr("__func__");
        nb::object name = nb::getattr(function, "__qualname__", nb::none());
        if (name.is_none()) name = nb::getattr(function, "__name__", nb::str("?"));
        return py::to_str("<bound method " + py::str(name) + " of " + py::repr(self.attr("__self__")) + ">")
            .release()
            .ptr();
    } catch (nb::python_error& error) {
        error.restore();
        return nullptr;
    }
}

}  // namespace

void install() {
    // A method bound to any object gives the type: nanobind's, shared by every module of the package.
    nb::object method = nb::cpp_function([](nb::handle) {}, nb::is_method());
    nb::object bound = method.attr("__get__")(nb::int_(0), nb::none());
    // The type is closed to assignment from Python; its repr slot is set here once.
    PyTypeObject* type = Py_TYPE(bound.ptr());
    if (type->tp_repr == bound_method_repr) return;
    type->tp_repr = bound_method_repr;
    PyType_Modified(type);
}

}  // namespace orvanta::method_repr
