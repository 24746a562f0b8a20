/*
 * Converts between Python objects and UTF-8 C++ strings, and raises Python exceptions from C++.
 * Text reaches C++ through utf8, which reads a str's UTF-8 form with PyUnicode_AsUTF8AndSize and
 * copies it. The builtins format, round, int and float are looked up through an import at every
 * call. Every raising helper ends in raise(instance), which sets the pending error and throws
 * nb::python_error for nanobind to hand back to Python.
 */
#include "common/pytext.hpp"

#include <nanobind/stl/string.h>

#include <cstring>

namespace orvanta::py {

std::string utf8(nb::handle text) {
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    // A null result means Python has already set an error, such as UnicodeEncodeError;
    // python_error carries that error.
    if (data == nullptr) throw nb::python_error();
    return std::string(data, static_cast<size_t>(size));
}

std::string str(nb::handle value) { return utf8(nb::str(value)); }

std::string repr(nb::handle value) { return utf8(nb::repr(value)); }

std::string format(nb::handle value, std::string_view format_spec) {
    nb::object builtins = nb::module_::import_("builtins");
    return utf8(builtins.attr("format")(value, to_str(format_spec)));
}

nb::object round(nb::handle value, int ndigits) {
    nb::object builtins = nb::module_::import_("builtins");
    return builtins.attr("round")(value, ndigits);
}

nb::str to_str(std::string_view utf8) { return nb::str(utf8.data(), utf8.size()); }

nb::object to_int(nb::handle value) { return nb::module_::import_("builtins").attr("int")(value); }

nb::object to_float(nb::handle value) { return nb::module_::import_("builtins").attr("float")(value); }

nb::module_ import(const char* name) { return nb::module_::import_(name); }

bool contains(nb::handle container, nb::handle item) {
    int found = PySequence_Contains(container.ptr(), item.ptr());
    if (found < 0) throw nb::python_error();
    return found == 1;
}

nb::object int_list(std::string_view text) {
    nb::handle int_type = reinterpret_cast<PyObject*>(&PyLong_Type);
    nb::list numbers;
    try {
        // The split keeps empty pieces, so "1,,2" yields an empty piece, which int() rejects, and
        // the result is None.
        for (nb::handle piece : to_str(text).attr("split")(",")) numbers.append(int_type(piece));
    } catch (const nb::python_error& error) {
        // Only int()'s ValueError means the text is not a list of numbers; a TypeError or
        // MemoryError propagates.
        if (!error.matches(PyExc_ValueError)) throw;
        return nb::none();
    }
    return numbers;
}

void check_unpack(size_t count, size_t expected) {
    if (count == expected) return;
    // Count 5 with expected 4 gives "too many values to unpack (expected 4)" with no count; count
    // 3 gives "not enough values to unpack (expected 4, got 3)".
    std::string message = count > expected ? "too many values to unpack (expected " + std::to_string(expected) + ")"
                                           : "not enough values to unpack (expected " + std::to_string(expected) +
                                                 ", got " + std::to_string(count) + ")";
    raise(PyExc_ValueError, message);
}

void raise(nb::handle exception_class, std::string_view message) { raise(exception_class(to_str(message))); }

void raise(nb::handle exception_class, nb::handle message) { raise(exception_class(message)); }

void raise(nb::handle exception) {
    // The error type is taken from the instance itself, so a subclass instance keeps its own
    // class.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw nb::python_error();
}

void raise_from(nb::handle exception, nb::handle cause) {
    // Takes a reference to the cause and sets __suppress_context__, as `raise ... from` does.
    PyException_SetCause(exception.ptr(), cause.is_none() ? nullptr : nb::borrow(cause).release().ptr());
    raise(exception);
}

void raise_os_error(int error_number, std::string_view filename) {
    nb::object builtins = nb::module_::import_("builtins");
    // With the errno, message and filename arguments, Python's OSError picks the subclass for the
    // errno and fills errno, strerror and filename.
    nb::object exc = builtins.attr("OSError")(error_number, nb::str(std::strerror(error_number)),
                                              to_str(filename));
    raise(exc);
}

}  // namespace orvanta::py
