// Data classes made in C++. The class object comes from the host's `dataclasses` module, so `fields()`,
// `asdict()`, `replace()` and pattern matching work on it as on any data class; the behaviour (__repr__,
// __eq__, __hash__ and, for frozen classes, the refusal of assignments) is C++ installed over the generated
// methods. Each module adds its own __init__ and operations with `method` / `property`.
#pragma once
#include <nanobind/nanobind.h>

#include "common/pytext.hpp"

#include <initializer_list>

namespace orvanta::dataclass {

namespace nb = nanobind;

// One field of the class body, in order: `name: annotation = default`. A null `default_value` means no
// default; a `dataclasses.field(...)` object is passed through. The default is borrowed for the call.
struct Field {
    const char* name;
    const char* annotation;
    PyObject* default_value = nullptr;
};

// `@dataclasses.dataclass(**options) class <name>: <fields>` with `doc` as its docstring, placed in `module`
// (as the class's __module__ and as a module attribute), then given the C++ value methods.
nb::object make(nb::module_& module, const char* name, const char* doc, std::initializer_list<Field> fields,
                nb::dict options);

// `dataclasses.field(**options)`.
nb::object field(nb::dict options);

// Sets attribute `name` of a frozen record from its own __init__, past the refusing __setattr__.
void init_field(nb::handle self, const char* name, nb::handle value);

// Defines a method `name` of `cls` from a C++ callable whose first parameter is self.
template <typename Func, typename... Extra>
void method(nb::handle cls, const char* name, Func&& func, const Extra&... extra) {
    nb::cpp_function(std::forward<Func>(func), nb::scope(cls), nb::name(name), nb::is_method(), extra...);
}

// Defines a read-only property `name` of `cls`, computed by `getter(self)` on each read.
template <typename Func>
void property(nb::handle cls, const char* name, Func&& getter, const char* doc) {
    nb::object fget = nb::cpp_function(std::forward<Func>(getter), nb::is_method(), nb::name(name));
    nb::object builtins = py::import("builtins");
    nb::setattr(cls, name, builtins.attr("property")(fget, nb::none(), nb::none(), nb::str(doc)));
}

}  // namespace orvanta::dataclass
