// Outside text (screen values, configured names) written into generated Python code as a string literal.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::py {

namespace nb = nanobind;

// The text as a double-quoted Python string literal that evaluates back to it: backslash and double quote
// escaped, control characters (C0, DEL, C1) as \n, \r, \t or \xNN, lone surrogates and the line and
// paragraph separators U+2028 / U+2029 as \uNNNN (so str.splitlines() never cuts a written line); everything
// else, non-ASCII letters included, stays as it is, so a plain value gives exactly "value".
// Raises TypeError when `text` is not a str.
nb::str string_literal(nb::handle text);

}  // namespace orvanta::py
