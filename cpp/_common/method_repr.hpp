#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::method_repr {

// Makes repr() of the package's bound methods Python's form, <bound method Class.name of <instance>>.
void install();

}  // namespace orvanta::method_repr
