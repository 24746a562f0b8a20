// Python classes made in C++ with type(name, bases, namespace): for a class that must derive from a Python
// class (a tkinter widget) or that is made anew at run time. The namespace's methods are nanobind functions
// made with `method`, which bind `self` like Python functions do; fields live in the instance __dict__.
#pragma once
#include <nanobind/nanobind.h>

#include <utility>

namespace orvanta::pyclass {

namespace nb = nanobind;

// A function for a class namespace: `self` comes first, as in a Python method.
template <typename Func, typename... Extra>
nb::object method(const char* name, Func&& func, const Extra&... extra) {
    return nb::cpp_function(std::forward<Func>(func), nb::is_method(), nb::name(name), extra...);
}

// type(name, bases, namespace), with __module__ set to `module` (there is no Python frame to take it from).
inline nb::object make(const char* name, nb::tuple bases, nb::dict namespace_, const char* module) {
    namespace_["__module__"] = module;
    nb::object type = nb::borrow(reinterpret_cast<PyObject*>(&PyType_Type));
    return type(name, bases, namespace_);
}

}  // namespace orvanta::pyclass
