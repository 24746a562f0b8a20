// orvanta.fixture_maker: random input values for tests, from Python's shared generator (module functions,
// repeatable after random.seed) or from a factory's own seeded generator (DataFactory).
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "draws.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;
using namespace orvanta::fixture_maker;

namespace {

// Returns the random module itself. Its module-level functions all use Python's one shared
// generator, so a test that calls random.seed gets the same draws again.
nb::object shared_generator() { return py::import("random"); }

nb::object random_string(nb::handle length, nb::handle prefix, nb::handle charset) {
    // A charset that tests false, None or "", falls back to kAlphanumeric. So random_string(5,
    // charset="") draws from the alphanumeric set, not from an empty one.
    nb::object characters = truthy(charset) ? nb::borrow(charset) : nb::str(kAlphanumeric);
    // The random module is passed as the generator, which makes the drawn text follow random.seed.
    // The prefix is joined to the text only after drawing, so a prefix never shortens the `length`
    // characters drawn.
    return joined(prefix, draw_text(shared_generator(), characters, length));
}

// "{prefix}_{random_string(n)}" with random_string looked up in the module when called.
nb::object prefixed_draw(nb::handle prefix, int length) {
    // With prefix "user" and length 8, the result is "user_" followed by 8 drawn characters.
    return py::pyformat("{}_{}", prefix, this_module.attr("random_string")(length));
}

nb::object unique_id(nb::handle prefix) {
    // uuid4().hex is 32 hex digits, and the slice keeps the first 8. They come from uuid, not the
    // random module, so random.seed does not repeat them.
    nb::object digits = py::import("uuid").attr("uuid4")().attr("hex")[nb::slice(0, 8)];
    // An empty prefix gives the bare 8 digits. A prefix "order" gives "order_" followed by those 8
    // digits.
    if (!truthy(prefix)) return digits;
    return py::pyformat("{}_{}", prefix, digits);
}

// random_string is looked up in the module when called, as in prefixed_draw, so it uses the
// module's current function.
nb::object timestamp_id(nb::handle prefix) { return stamped(prefix, this_module.attr("random_string")(4)); }

}  // namespace

NB_MODULE(fixture_maker, m) {
    m.doc() = "Test data factories \u2014 generate unique, realistic test data per run.";

    // nb::kw_only() comes after length, so only length may be passed by position; prefix and
    // charset must be named.
    m.def("random_string", &random_string, "length"_p = 8, nb::kw_only(), "prefix"_p = "", "charset"_p = nb::none(),
          nb::sig("def random_string(length: int = 8, *, prefix: str = '', charset: str | None = None) -> str"),
          "Generate a random alphanumeric string.");
    m.def("random_email", [](nb::handle domain, nb::handle prefix) {
        // With the defaults, the result has the form "user_" plus 8 characters, then
        // "@example.com".
        return py::pyformat("{}@{}", prefixed_draw(prefix, 8), domain);
    }, nb::kw_only(), "domain"_p = kDefaultEmailDomain, "prefix"_p = "user",
          nb::sig("def random_email(*, domain: str = 'example.com', prefix: str = 'user') -> str"),
          "Generate a unique email address.");
    m.def("random_phone", [](nb::handle country_code, nb::handle length) {
        // The country code is put before `length` characters drawn only from kDigits, e.g. "+1"
        // and 10 digits.
        return joined(country_code, draw_text(shared_generator(), nb::str(kDigits), length));
    }, nb::kw_only(), "country_code"_p = "+1", "length"_p = 10,
          nb::sig("def random_phone(*, country_code: str = '+1', length: int = 10) -> str"),
          "Generate a random phone number.");
    m.def("random_username", [](nb::handle prefix) { return prefixed_draw(prefix, 6); },
          nb::kw_only(), "prefix"_p = "testuser",
          nb::sig("def random_username(*, prefix: str = 'testuser') -> str"), "Generate a unique username.");
    m.def("random_password", [](nb::handle length, nb::handle uppercase, nb::handle digits, nb::handle special) {
        // The three flags go through truthy, so any Python value is taken by its truth value, not
        // only bool.
        return draw_password(shared_generator(), length, truthy(uppercase), truthy(digits), truthy(special));
    }, "length"_p = 12, nb::kw_only(), "uppercase"_p = true, "digits"_p = true, "special"_p = true,
          nb::sig("def random_password(length: int = 12, *, uppercase: bool = True, digits: bool = True, "
                  "special: bool = True) -> str"),
          "Generate a random password meeting common complexity requirements.");
    // random.randint includes both ends, so random_int(3, 3) always returns 3.
    m.def("random_int", [](nb::handle low, nb::handle high) { return shared_generator().attr("randint")(low, high); },
          "low"_p = 1, "high"_p = 10000, nb::sig("def random_int(low: int = 1, high: int = 10000) -> int"),
          "Generate a random integer in [low, high].");
    // random.choice raises IndexError on an empty sequence.
    m.def("random_choice", [](nb::handle options) { return shared_generator().attr("choice")(options); },
          "options"_p, nb::sig("def random_choice(options: list[typing.Any]) -> typing.Any"),
          "Pick a random item from a list.");
    m.def("unique_id", &unique_id, nb::kw_only(), "prefix"_p = "",
          nb::sig("def unique_id(*, prefix: str = '') -> str"), "Generate a UUID4-based unique identifier.");
    m.def("timestamp_id", &timestamp_id, nb::kw_only(), "prefix"_p = "ts",
          nb::sig("def timestamp_id(*, prefix: str = 'ts') -> str"), "Generate a timestamp-based identifier.");

    // The factory with its own seeded generator is added by add_factory, apart from the
    // shared-generator functions above.
    add_factory(m);
}
