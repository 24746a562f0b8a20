// Text exactly as Python writes it: str(), repr(), format(), round(), str.format, and lazy imports; Python's
// own `in`, int() of a list of numbers, and the errors of unpacking.
#pragma once
#include <nanobind/nanobind.h>

#include <string>
#include <string_view>

namespace orvanta::py {

namespace nb = nanobind;

// The UTF-8 text of a str object. Unlike nb::cast<std::string> (a bare std::bad_cast), a str that UTF-8
// cannot encode (a lone surrogate) raises Python's own UnicodeEncodeError, as str.encode() does.
std::string utf8(nb::handle text);
std::string str(nb::handle value);             // str(value)
std::string repr(nb::handle value);            // repr(value)
std::string format(nb::handle value, std::string_view format_spec);  // format(value, format_spec)
nb::object round(nb::handle value, int ndigits);              // round(value, ndigits)
nb::str to_str(std::string_view utf8);         // a Python str from UTF-8 text
nb::object to_int(nb::handle value);           // int(value), with int()'s errors
nb::object to_float(nb::handle value);         // float(value), with float()'s errors

// Python's str.format on a template, as a Python str: pyformat("{:.2f} x {!r}", a, b). For text made of
// Python values (their str, repr or format); `py::utf8(...)` where C++ needs the bytes.
template <typename... Args>
nb::str pyformat(std::string_view pattern, Args&&... args) {
    return nb::borrow<nb::str>(to_str(pattern).attr("format")(std::forward<Args>(args)...));
}

// Imports a module through Python's import system at call time, so a library missing at run time
// (or blocked with sys.modules[name] = None) raises ImportError inside the operation that needs it.
nb::module_ import(const char* name);

// The globals of one module, read at call time (late binding), so a test or a user that replaces one is seen.
// Each module names itself once: `inline constexpr py::Module this_module{"orvanta.visual"};`, then
// `this_module.attr("compare_screenshots")`.
struct Module {
    const char* name;
    nb::object attr(const char* attribute) const { return import(name).attr(attribute); }
};

// `item in container`, as Python evaluates it (raises what __contains__ raises).
bool contains(nb::handle container, nb::handle item);

// The numbers of a text such as "10, 20,30,40" (the part after "bounds="): split at every ",", each piece
// read as Python's int() reads it (sign and surrounding blanks allowed). A list of ints, or None when a
// piece is not an integer; errors other than int()'s ValueError propagate.
nb::object int_list(std::string_view text);

// Raises the ValueError of Python's unpacking of `count` values into `expected` names, unless the counts
// agree: "too many values to unpack (expected 4)", "not enough values to unpack (expected 4, got 3)".
void check_unpack(size_t count, size_t expected);
// Raising a Python exception from C++, the one way:
//   py::raise(PyExc_ValueError, message)  `raise ValueError(message)`; any exception class, ours included
//   py::raise(instance)                   an exception object built beforehand (fields, several arguments)
//   py::raise_from(instance, cause)       `raise instance from cause` (None: `from None`)
[[noreturn]] void raise(nb::handle exception_class, std::string_view message);
[[noreturn]] void raise(nb::handle exception_class, nb::handle message);  // message: a Python str
[[noreturn]] void raise(nb::handle exception);
[[noreturn]] void raise_from(nb::handle exception, nb::handle cause);

// Raises OSError (mapped by Python to FileNotFoundError, PermissionError, ...) from an errno value.
[[noreturn]] void raise_os_error(int error_number, std::string_view filename);

}  // namespace orvanta::py
