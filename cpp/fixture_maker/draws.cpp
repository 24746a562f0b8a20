/*
 * Random text draws and string builders for the data factory. Each draw calls the given
 * generator's own choice, choices or shuffle, so results follow that generator's state and seed.
 * The builders only format their arguments.
 */
#include "draws.hpp"

#include "common/binding.hpp"

namespace orvanta::fixture_maker {

using namespace nb::literals;

nb::object draw_text(nb::handle generator, nb::handle charset, nb::handle length) {
    return nb::str("").attr("join")(generator.attr("choices")(charset, "k"_a = length));
}

nb::object joined(nb::handle prefix, nb::handle body) { return py::pyformat("{}{}", prefix, body); }

nb::object stamped(nb::handle prefix, nb::handle suffix) {
    nb::object seconds = nb::int_(py::import("time").attr("time")());
    return py::pyformat("{}_{}_{}", prefix, seconds, suffix);
}

nb::object draw_password(nb::handle generator, nb::handle length, bool uppercase, bool digits, bool special) {
    nb::list required;
    nb::str lowercase(kLowercase);
    required.append(generator.attr("choice")(lowercase));
    nb::object pool = lowercase;
    auto enable = [&](bool wanted, const char* characters) {
        if (!wanted) return;
        nb::str set(characters);
        required.append(generator.attr("choice")(set));
        pool = pool + set;
    };
    enable(uppercase, kUppercase);
    enable(digits, kDigits);
    enable(special, kSpecial);

    // Example: length 12 with all classes enabled gives 4 required characters plus 8 drawn from
    // the 70-character pool. A length below the required count still yields every required
    // character.
    nb::object remainder = nb::borrow(length) - nb::int_(nb::len(required));
    if (remainder > nb::int_(0)) required.attr("extend")(generator.attr("choices")(pool, "k"_a = remainder));
    // Without the shuffle, the required characters would sit first, always starting with a
    // lowercase letter.
    generator.attr("shuffle")(required);
    return nb::str("").attr("join")(required);
}


}  // namespace orvanta::fixture_maker
