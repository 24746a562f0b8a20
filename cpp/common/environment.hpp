// Environment variables read through Python's os.environ at the moment of the call, so a variable that a
// caller or a test changes (os.environ[...] = ..., monkeypatch.setenv) takes effect at the next read.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::env {

namespace nb = nanobind;

// os.environ.get(name, fallback): the variable's text, or `fallback` unchanged when it is unset.
nb::object get(const char* name, nb::handle fallback);

// The variable's text; an unset variable reads as "".
nb::str text(const char* name);

}  // namespace orvanta::env
