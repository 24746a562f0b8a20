// Value records that behave like Python dataclasses: named fields in a fixed order, equality over all of them
// (only between instances of the same class), and the printable form Name(field=repr, ...).
//
// Frozen records (`make_frozen_record`) are Python classes made with type(): the fields live in __slots__, every
// assignment or deletion after __init__ raises dataclasses.FrozenInstanceError, and they hash on their fields.
// Mutable records are ordinary nanobind classes whose fields live in the instance __dict__; they take
// `fields_equal` and `fields_repr` as their __eq__ and __repr__ and are not hashable.
#pragma once
#include <nanobind/nanobind.h>

#include <initializer_list>
#include <vector>

namespace orvanta::records {

namespace nb = nanobind;

using FieldNames = std::vector<const char*>;  // string literals, in field order

// Makes a frozen record class named `name` in `module` (its __module__), with the docstring `doc` and the
// fields `fields`. `init` is the class's __init__: a nanobind function (nb::is_method) that checks its own
// parameters and stores them with `set_fields`.
nb::object make_frozen_record(nb::handle module, const char* name, const char* doc, const FieldNames& fields,
                              nb::object init);

// Stores `values` in the fields of a new frozen record, bypassing its refusing __setattr__.
void set_fields(nb::handle self, const FieldNames& fields, std::initializer_list<nb::handle> values);

// The dataclass comparison: NotImplemented unless `other` is of exactly self's class, else whether the
// tuples of the fields are equal.
nb::object fields_equal(nb::handle self, nb::handle other, const FieldNames& fields);

// The dataclass printable form: ClassQualname(field=repr(value), ...), fields in order.
nb::str fields_repr(nb::handle self, const FieldNames& fields);

// The tuple of the field values, in order.
nb::tuple field_values(nb::handle self, const FieldNames& fields);

}  // namespace orvanta::records
