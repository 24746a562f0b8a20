/*
 * Writes a Python str as a double-quoted literal, reading it one code point at a time and
 * collecting UCS-4 code points.
 */
#include "common/string_literal.hpp"

#include "common/pytext.hpp"

#include <cstdio>
#include <vector>

namespace orvanta::py {

namespace {

void append_ascii(std::vector<Py_UCS4>& out, const char* text) {
    while (*text) out.push_back(static_cast<unsigned char>(*text++));
}

}  // namespace

nb::str string_literal(nb::handle text) {
    if (!PyUnicode_Check(text.ptr())) {
        py::raise(PyExc_TypeError, std::string("a string literal needs a str, not ") + Py_TYPE(text.ptr())->tp_name);
    }
    Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
    int kind = PyUnicode_KIND(text.ptr());
    const void* data = PyUnicode_DATA(text.ptr());
    std::vector<Py_UCS4> out;
    // The reserve covers the length plus the two quotes; escapes grow the vector beyond that.
    out.reserve(static_cast<size_t>(length) + 2);
    out.push_back('"');
    char escape[16];
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\n') {
            append_ascii(out, "\\n");
        } else if (c == '\r') {
            append_ascii(out, "\\r");
        } else if (c == '\t') {
            append_ascii(out, "\\t");
        } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
            append_ascii(out, escape);
        } else if ((c >= 0xd800 && c <= 0xdfff) || c == 0x2028 || c == 0x2029) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            append_ascii(out, escape);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    // The 4-byte kind holds any code point; Python stores the result in the narrowest kind that
    // fits its widest character.
    PyObject* result = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), static_cast<Py_ssize_t>(out.size()));
    if (!result) throw nb::python_error();
    return nb::steal<nb::str>(result);
}

}  // namespace orvanta::py
