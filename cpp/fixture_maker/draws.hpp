// Random draws of orvanta.fixture_maker. `generator` is the `random` module (its shared generator) or a
// factory's own random.Random: both offer choice, choices, shuffle and randint, so one algorithm serves both
// and the values equal what Python's own calls give for the same seed.
#pragma once
#include <nanobind/nanobind.h>

#include "common/pytext.hpp"

namespace orvanta::fixture_maker {

namespace nb = nanobind;

inline constexpr const char* kLowercase = "abcdefghijklmnopqrstuvwxyz";
inline constexpr const char* kUppercase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr const char* kDigits = "0123456789";
inline constexpr const char* kAlphanumeric = "abcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr const char* kSpecial = "!@#$%^&*";
inline constexpr const char* kDefaultEmailDomain = "example.com";

// `length` characters of `charset` from one `choices` call, joined in draw order.
nb::object draw_text(nb::handle generator, nb::handle charset, nb::handle length);

// `f"{prefix}{body}"`.
nb::object joined(nb::handle prefix, nb::handle body);

// `f"{prefix}_{int(time.time())}_{suffix}"`: the clock read through the time module at the call.
nb::object stamped(nb::handle prefix, nb::handle suffix);

// One required character of each enabled class (lowercase always), the rest drawn from the enabled classes
// together, the whole shuffled.
nb::object draw_password(nb::handle generator, nb::handle length, bool uppercase, bool digits, bool special);

// A module-level name of orvanta.fixture_maker, looked up when used so tests can replace it.
inline constexpr py::Module this_module{"orvanta.fixture_maker"};

// Adds DataFactory (and its alias FixtureMakerManager) to the module.
void add_factory(nb::module_& module);

}  // namespace orvanta::fixture_maker
