/*
 * Builds frozen, dataclass-like record classes at run time with Python's type(), and supplies the
 * field helpers that frozen and mutable records share. field_values reads each named attribute in
 * field order into a tuple. fields_equal, the generated __hash__ and fields_repr all work from
 * that same order, so equal records hash alike. The __setattr__ and __delattr__ that
 * make_frozen_record installs raise on every call, so the class's __init__ must store its values
 * through set_fields, which goes around them.
 */
#include "common/record.hpp"

#include <string>

#include "common/pytext.hpp"

namespace orvanta::records {

using namespace nb::literals;

nb::tuple field_values(nb::handle self, const FieldNames& fields) {
    nb::list values;
    for (const char* name : fields) values.append(self.attr(name));
    return nb::tuple(values);
}

nb::object fields_equal(nb::handle self, nb::handle other, const FieldNames& fields) {
    // The type must match exactly, so a subclass or an unrelated object gets NotImplemented;
    // Python then tries the other side's __eq__ and falls back to identity.
    if (!other.type().is(self.type())) return nb::borrow(Py_NotImplemented);
    return nb::bool_(field_values(self, fields).equal(field_values(other, fields)));
}

nb::str fields_repr(nb::handle self, const FieldNames& fields) {
    nb::list parts;
    for (const char* name : fields) {
        parts.append(py::to_str(std::string(name) + "=") + nb::repr(self.attr(name)));
    }
    nb::str qualname = nb::borrow<nb::str>(self.type().attr("__qualname__"));
    return nb::str("{}({})").format(qualname, nb::str(", ").attr("join")(parts));
}

// Values are matched to fields by position: the first value goes to the first field, and there is
// one value per field.
void set_fields(nb::handle self, const FieldNames& fields, std::initializer_list<nb::handle> values) {
    auto value = values.begin();
    for (const char* name : fields) {
        // PyObject_GenericSetAttr writes the slot directly and skips the class's refusing
        // __setattr__; a nonzero return means a Python error is set, which is rethrown.
        if (PyObject_GenericSetAttr(self.ptr(), py::to_str(name).ptr(), value->ptr()) != 0) throw nb::python_error();
        ++value;
    }
}

namespace {

[[noreturn]] void raise_frozen(const char* verb, nb::handle name) {
    nb::object error_class = nb::module_::import_("dataclasses").attr("FrozenInstanceError");
    // For example, raise_frozen("assign to", "x") gives the message "cannot assign to field 'x'".
    nb::object error = error_class(py::to_str("cannot {} field {!r}").format(verb, name));
    PyErr_SetObject(error_class.ptr(), error.ptr());
    throw nb::python_error();
}

}  // namespace

nb::object make_frozen_record(nb::handle module, const char* name, const char* doc, const FieldNames& fields,
                              nb::object init) {
    nb::list slots;
    for (const char* field : fields) slots.append(py::to_str(field));

    nb::dict namespace_;
    namespace_["__module__"] = module.attr("__name__");
    namespace_["__qualname__"] = py::to_str(name);
    namespace_["__doc__"] = py::to_str(doc);
    // __slots__ means instances have no __dict__, so only these fields can exist; __match_args__
    // lets a class pattern match them by position in field order.
    namespace_["__slots__"] = nb::tuple(slots);
    namespace_["__match_args__"] = nb::tuple(slots);
    namespace_["__init__"] = init;
    namespace_["__setattr__"] = nb::cpp_function(
        [](nb::handle, nb::handle attribute, nb::handle) { raise_frozen("assign to", attribute); },
        nb::is_method(), "name"_a.none(), "value"_a.none(), nb::name("__setattr__"),
        nb::sig("def __setattr__(self, name: str, value: object, /) -> None"));
    namespace_["__delattr__"] = nb::cpp_function(
        [](nb::handle, nb::handle attribute) { raise_frozen("delete", attribute); },
        nb::is_method(), "name"_a.none(), nb::name("__delattr__"),
        nb::sig("def __delattr__(self, name: str, /) -> None"));
    namespace_["__eq__"] = nb::cpp_function(
        [fields](nb::handle self, nb::handle other) { return fields_equal(self, other, fields); },
        nb::is_method(), "other"_a.none(), nb::name("__eq__"),
        nb::sig("def __eq__(self, other: object, /) -> bool"));
    // Hashing the same tuple that __eq__ compares keeps equal records at equal hashes.
    namespace_["__hash__"] = nb::cpp_function(
        [fields](nb::handle self) { return nb::hash(field_values(self, fields)); },
        nb::is_method(), nb::name("__hash__"), nb::sig("def __hash__(self, /) -> int"));
    namespace_["__repr__"] = nb::cpp_function(
        [fields](nb::handle self) { return fields_repr(self, fields); },
        nb::is_method(), nb::name("__repr__"), nb::sig("def __repr__(self, /) -> str"));

    // type(name, (), namespace) makes a class whose only base is object.
    nb::object type = nb::module_::import_("builtins").attr("type");
    return type(py::to_str(name), nb::make_tuple(), namespace_);
}

}  // namespace orvanta::records
