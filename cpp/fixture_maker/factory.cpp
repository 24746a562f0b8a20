// DataFactory: a data class whose operations draw from its own random.Random, seeded from `seed`, so the
// same seed and the same calls give the same values. Operations call each other through the object, so a
// subclass that redefines one changes the others' results too.
#include "common/binding.hpp"
#include "common/dataclass.hpp"
#include "draws.hpp"
#include "common/pytext.hpp"

namespace orvanta::fixture_maker {

using namespace nb::literals;
using namespace orvanta::binding;

namespace {

// Reads `_rng` at each call, so a generator replaced by __post_init__ or by hand is used by later
// draws.
nb::object generator_of(nb::handle self) { return self.attr("_rng"); }

// Calls with no positional arguments and the dict as keyword arguments. A null result means Python
// raised, and that error propagates.
nb::object call_with_keywords(nb::handle callable, nb::handle keywords) {
    PyObject* result = PyObject_Call(callable.ptr(), nb::tuple().ptr(), keywords.ptr());
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// Fields are drawn in a fixed order from one generator, so reordering them changes every value for
// a given seed. Overrides are applied afterwards: they replace or add keys, but the replaced
// values were still drawn and still advanced the generator.
nb::object user(nb::handle self, nb::kwargs overrides) {
    nb::dict record;
    record["id"] = self.attr("_str")(8, "prefix"_a = "user_");
    record["email"] = self.attr("email")();
    record["username"] = self.attr("username")();
    record["password"] = self.attr("password")();
    record["phone"] = self.attr("phone")();
    record["full_name"] = self.attr("full_name")();
    record.update(overrides);
    return record;
}

// count goes to `range`, so zero or a negative count gives an empty list. Each record comes from
// `self.user`, looked up once, with the same overrides.
nb::object batch_users(nb::handle self, nb::handle count, nb::kwargs overrides) {
    nb::list records;
    nb::object make_user = self.attr("user");
    for (nb::handle ignored : py::import("builtins").attr("range")(count)) {
        (void) ignored;
        records.append(call_with_keywords(make_user, overrides));
    }
    return records;
}

// Two choice calls, first name then last, from tuples of eight and seven names.
nb::object full_name(nb::handle self) {
    nb::object generator = generator_of(self);
    nb::object first = generator.attr("choice")(
        nb::make_tuple("Alice", "Bob", "Charlie", "Dana", "Eve", "Frank", "Grace", "Hank"));
    nb::object last =
        generator.attr("choice")(nb::make_tuple("Smith", "Johnson", "Williams", "Brown", "Jones", "Davis", "Miller"));
    return py::pyformat("{} {}", first, last);
}

}  // namespace

void add_factory(nb::module_& module) {
    using dataclass::method;
    // Keeps `_rng` out of the constructor's parameters and out of repr.
    nb::dict no_constructor_no_repr;
    no_constructor_no_repr["init"] = false;
    no_constructor_no_repr["repr"] = false;
    nb::object cls = dataclass::make(module, "DataFactory", "Configurable test data factory with seeded randomness.",
                                     {{"seed", "int | None", Py_None},
                                      {"email_domain", "str", nb::str(kDefaultEmailDomain).ptr()},
                                      {"phone_country_code", "str", nb::str("+1").ptr()},
                                      {"_rng", "random.Random", dataclass::field(no_constructor_no_repr).ptr()}},
                                     nb::dict());
    // Both names refer to the same class object, so methods added below serve both.
    module.attr("FixtureMakerManager") = cls;

    // __post_init__ is called through the object, so a subclass's version runs; the generator is
    // made there, from the seed just stored.
    method(cls, "__init__", [](nb::handle self, nb::handle seed, nb::handle email_domain,
                               nb::handle phone_country_code) {
        set_field(self, "seed", seed);
        set_field(self, "email_domain", email_domain);
        set_field(self, "phone_country_code", phone_country_code);
        self.attr("__post_init__")();
    }, "seed"_p = nb::none(), "email_domain"_p = kDefaultEmailDomain, "phone_country_code"_p = "+1",
       nb::sig("def __init__(self, seed: int | None = None, email_domain: str = 'example.com', "
               "phone_country_code: str = '+1') -> None"));
    // random.Random(None) seeds itself from the system, so a factory without a seed gives
    // different values on each run.
    method(cls, "__post_init__", [](nb::handle self) {
        set_field(self, "_rng", py::import("random").attr("Random")(self.attr("seed")));
    }, nb::sig("def __post_init__(self) -> None"));

    // Draws `length` characters from the 36 lowercase letters and digits. Example: _str(8,
    // prefix="user_") gives "user_" followed by 8 characters.
    method(cls, "_str", [](nb::handle self, nb::handle length, nb::handle prefix) {
        return joined(prefix, draw_text(generator_of(self), nb::str(kAlphanumeric), length));
    }, "length"_p = 8, nb::kw_only(), "prefix"_p = "", nb::sig("def _str(self, length: int = 8, *, prefix: str = '') -> str"));
    // A false domain (None or empty) falls back to `email_domain`. Example with defaults: "user_"
    // plus 8 characters plus "@example.com".
    method(cls, "email", [](nb::handle self, nb::handle prefix, nb::handle domain) {
        nb::object body = self.attr("_str")(8);
        nb::object host = truthy(domain) ? nb::borrow(domain) : self.attr("email_domain");
        return py::pyformat("{}_{}@{}", prefix, body, host);
    }, nb::kw_only(), "prefix"_p = "user", "domain"_p = nb::none(),
       nb::sig("def email(self, *, prefix: str = 'user', domain: str | None = None) -> str"));
    // A false country code falls back to `phone_country_code`. Example with defaults: "+1"
    // followed by 10 digits.
    method(cls, "phone", [](nb::handle self, nb::handle country_code, nb::handle length) {
        nb::object code = truthy(country_code) ? nb::borrow(country_code) : self.attr("phone_country_code");
        return joined(code, draw_text(generator_of(self), nb::str(kDigits), length));
    }, nb::kw_only(), "country_code"_p = nb::none(), "length"_p = 10,
       nb::sig("def phone(self, *, country_code: str | None = None, length: int = 10) -> str"));
    method(cls, "username", [](nb::handle self, nb::handle prefix) {
        return py::pyformat("{}_{}", prefix, self.attr("_str")(6));
    }, nb::kw_only(), "prefix"_p = "testuser", nb::sig("def username(self, *, prefix: str = 'testuser') -> str"));
    // Always requires a lowercase letter, an uppercase letter, a digit and a special character.
    method(cls, "password", [](nb::handle self, nb::handle length) {
        return draw_password(generator_of(self), length, true, true, true);
    }, "length"_p = 12, nb::sig("def password(self, length: int = 12) -> str"));
    method(cls, "full_name", &full_name, nb::sig("def full_name(self) -> str"));
    method(cls, "user", &user, nb::sig("def user(self, **overrides: typing.Any) -> dict[str, typing.Any]"));
    method(cls, "batch_users", &batch_users, "count"_p, nb::arg("overrides"),
           nb::sig("def batch_users(self, count: int, **overrides: typing.Any) -> list[dict[str, typing.Any]]"));
    method(cls, "random_string", [](nb::handle self, nb::handle length, nb::handle prefix) {
        return self.attr("_str")(length, "prefix"_a = prefix);
    }, "length"_p = 8, nb::kw_only(), "prefix"_p = "",
       nb::sig("def random_string(self, length: int = 8, *, prefix: str = '') -> str"));
    // randint includes both ends, so the defaults give a value from 1 to 10000.
    method(cls, "random_int", [](nb::handle self, nb::handle low, nb::handle high) {
        return generator_of(self).attr("randint")(low, high);
    }, "low"_p = 1, "high"_p = 10000, nb::sig("def random_int(self, low: int = 1, high: int = 10000) -> int"));
    // Delegates to the module's unique_id, looked up at call time; nothing here draws from this
    // factory's generator.
    method(cls, "unique_id", [](nb::handle, nb::handle prefix) {
        return this_module.attr("unique_id")("prefix"_a = prefix);
    }, nb::kw_only(), "prefix"_p = "", nb::sig("def unique_id(self, *, prefix: str = '') -> str"));
    // The clock reading of the module function, with its suffix drawn from the factory's own generator: a
    // seeded factory never moves the shared generator that the user's own code may rely on.
    method(cls, "timestamp_id", [](nb::handle self, nb::handle prefix) {
        // _str(4) advances this factory's generator by one choices call.
        return stamped(prefix, self.attr("_str")(4));
    }, nb::kw_only(), "prefix"_p = "ts", nb::sig("def timestamp_id(self, *, prefix: str = 'ts') -> str"));
}

}  // namespace orvanta::fixture_maker
