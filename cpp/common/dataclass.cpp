#include "common/dataclass.hpp"

#include "common/binding.hpp"
#include "common/pyclass.hpp"

#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <string>
#include <vector>
#include "common/pytext.hpp"

namespace orvanta::dataclass {

namespace {

nb::object call_with_keywords(nb::handle callable, nb::handle positional, nb::handle keywords) {
    PyObject* result = PyObject_Call(callable.ptr(), positional.ptr(), keywords.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

nb::tuple values_of(nb::handle self, const std::vector<std::string>& names) {
    nb::list values;
    for (const std::string& name : names) values.append(self.attr(name.c_str()));
    return nb::tuple(values);
}

[[noreturn]] void raise_frozen(const char* verb, nb::handle name) {
    nb::object error_class = py::import("dataclasses").attr("FrozenInstanceError");
    nb::object message = py::pyformat("cannot {} field {!r}", verb, name);
    py::raise(error_class(message));
}

// __repr__, __eq__ and, when the class is frozen, __hash__, __setattr__ and __delattr__, with the meaning the
// generated ones have: repr over the fields shown in it ("..." for a record that holds itself), equality of
// the compared fields for two objects of the very same class, hash of those fields, no assignment at all on
// the class itself and none to a field on a subclass.
void install_value_methods(nb::handle cls) {
    nb::module_ dataclasses = py::import("dataclasses");
    std::vector<std::string> shown, compared, all;
    for (nb::handle item : dataclasses.attr("fields")(cls)) {
        std::string name = py::utf8(item.attr("name"));
        all.push_back(name);
        if (binding::truthy(item.attr("repr"))) shown.push_back(name);
        if (binding::truthy(item.attr("compare"))) compared.push_back(name);
    }
    nb::object params = cls.attr("__dataclass_params__");
    bool frozen = binding::truthy(params.attr("frozen"));

    method(cls, "__repr__", [shown](nb::handle self) -> nb::object {
        int entered = Py_ReprEnter(self.ptr());
        if (entered < 0) throw nb::python_error();
        if (entered > 0) return nb::str("...");
        auto leave = [&] { Py_ReprLeave(self.ptr()); };
        try {
            nb::list parts;
            for (const std::string& name : shown)
                parts.append(py::pyformat("{}={!r}", nb::str(name.c_str()), self.attr(name.c_str())));
            nb::object qualname = nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))).attr("__qualname__");
            nb::object text = py::pyformat("{}({})", qualname, nb::str(", ").attr("join")(parts));
            leave();
            return text;
        } catch (...) {
            leave();
            throw;
        }
    }, nb::sig("def __repr__(self) -> str"));

    method(cls, "__eq__", [compared](nb::handle self, nb::handle other) -> nb::object {
        if (Py_TYPE(self.ptr()) != Py_TYPE(other.ptr())) return nb::borrow(Py_NotImplemented);
        PyObject* result = PyObject_RichCompare(values_of(self, compared).ptr(), values_of(other, compared).ptr(),
                                                Py_EQ);
        if (!result) throw nb::python_error();
        return nb::steal(result);
    }, nb::arg("other").none(), nb::sig("def __eq__(self, other: object) -> bool"));

    if (!frozen) return;  // mutable data classes with equality are unhashable: dataclasses already set None

    method(cls, "__hash__", [compared](nb::handle self) -> nb::object {
        Py_hash_t hash = PyObject_Hash(values_of(self, compared).ptr());
        if (hash == -1 && PyErr_Occurred()) throw nb::python_error();
        return nb::int_(hash);
    }, nb::sig("def __hash__(self) -> int"));

    // "The class itself" is any data class (a subclass that is one makes its own rules the same way); a plain
    // subclass may add attributes of its own. Holding no reference to the class keeps it collectable.
    auto refuses = [all](nb::handle self, nb::handle name) {
        nb::object own = nb::handle(reinterpret_cast<PyObject*>(Py_TYPE(self.ptr()))).attr("__dict__");
        if (PyMapping_HasKeyString(own.ptr(), "__dataclass_params__")) return true;
        for (const std::string& field_name : all)
            if (py::utf8(nb::str(name)) == field_name) return true;
        return false;
    };
    method(cls, "__setattr__", [refuses](nb::handle self, nb::handle name, nb::handle value) {
        if (refuses(self, name)) raise_frozen("assign to", name);
        if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()) < 0) throw nb::python_error();
    }, nb::arg("name"), nb::arg("value").none(), nb::sig("def __setattr__(self, name: str, value: object) -> None"));
    method(cls, "__delattr__", [refuses](nb::handle self, nb::handle name) {
        if (refuses(self, name)) raise_frozen("delete", name);
        if (PyObject_GenericSetAttr(self.ptr(), name.ptr(), nullptr) < 0) throw nb::python_error();
    }, nb::arg("name"), nb::sig("def __delattr__(self, name: str) -> None"));
}

}  // namespace

nb::object make(nb::module_& module, const char* name, const char* doc, std::initializer_list<Field> fields,
                nb::dict options) {
    nb::dict annotations, body;
    for (const Field& item : fields) {
        annotations[item.name] = nb::str(item.annotation);
        if (item.default_value) body[item.name] = nb::handle(item.default_value);
    }
    body["__annotations__"] = annotations;
    body["__doc__"] = nb::str(doc);
    nb::object plain = pyclass::make(name, nb::tuple(), body, nb::cast<const char*>(module.attr("__name__")));
    nb::object decorator = call_with_keywords(py::import("dataclasses").attr("dataclass"), nb::tuple(),
                                              options);
    nb::object cls = decorator(plain);
    install_value_methods(cls);
    module.attr(name) = cls;
    return cls;
}

nb::object field(nb::dict options) {
    return call_with_keywords(py::import("dataclasses").attr("field"), nb::tuple(), options);
}

void init_field(nb::handle self, const char* name, nb::handle value) {
    nb::str key(name);
    if (PyObject_GenericSetAttr(self.ptr(), key.ptr(), value.ptr()) < 0) throw nb::python_error();
}

}  // namespace orvanta::dataclass
