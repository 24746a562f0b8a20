// URLs of the client: the base URL and a path joined as written, query parameters appended to the pairs the
// URL already holds and the whole query form-encoded again.
#include "common/binding.hpp"
#include "rest_caller.hpp"
#include "common/pytext.hpp"

namespace orvanta::rest_caller {

using namespace nb::literals;
using namespace orvanta::binding;

// The identity checks catch only the True and False singletons, so 1 still becomes "1". Every
// other value goes through str(), so 2.5 becomes "2.5".
nb::object stringify_param(nb::handle value) {
    if (value.ptr() == Py_True) return nb::str("true");
    if (value.ptr() == Py_False) return nb::str("false");
    return nb::str(value);
}

// A single int, including a bool, becomes a one-element set. Any other value is iterated and each
// item is passed through int(), so (200, "201") gives {200, 201}, and an empty iterable gives an
// empty set.
nb::object normalize_expected_status(nb::handle expected_status) {
    if (expected_status.is_none()) return nb::none();
    nb::handle int_type = reinterpret_cast<PyObject*>(&PyLong_Type);
    nb::set codes;
    if (PyLong_Check(expected_status.ptr())) {
        codes.add(expected_status);
        return codes;
    }
    for (nb::handle item : expected_status) codes.add(int_type(item));
    return codes;
}

nb::object build_url(nb::handle self, nb::handle path, nb::handle params) {
    nb::object url;
    if (truthy(path.attr("startswith")(nb::make_tuple("http://", "https://")))) {
        url = nb::borrow(path);
    } else {
        nb::object normalized = truthy(path.attr("startswith")("/")) ? nb::borrow(path) : nb::str("/") + path;
        url = self.attr("base_url") + normalized;
    }
    // Empty or None params return the joined URL untouched, with its existing query as written.
    if (!truthy(params)) return url;

    nb::module_ parse = py::import("urllib.parse");
    nb::object parts = parse.attr("urlsplit")(url);
    // keep_blank_values keeps pairs such as "a=" from the existing query, so they survive
    // re-encoding.
    nb::list pairs = nb::borrow<nb::list>(parse.attr("parse_qsl")(parts.attr("query"), "keep_blank_values"_a = true));
    nb::object stringify = self.attr("_stringify_param");
    // New pairs are appended after the existing ones and never replace them, so "?a=1" with {"a":
    // 2} gives "a=1&a=2". None values are dropped, and a list, tuple or set repeats the key once
    // per item.
    for (nb::handle entry : params.attr("items")()) {
        nb::object key = entry[0], value = entry[1];
        if (value.is_none()) continue;
        nb::str name(key);
        if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr()) || PySet_Check(value.ptr())) {
            for (nb::handle item : value) pairs.append(nb::make_tuple(name, stringify(item)));
        } else {
            pairs.append(nb::make_tuple(name, stringify(value)));
        }
    }
    // urlencode re-encodes the whole query, old pairs included, with spaces written as "+".
    // Scheme, host, path and fragment are kept as split.
    return parse.attr("urlunsplit")(nb::make_tuple(parts.attr("scheme"), parts.attr("netloc"), parts.attr("path"),
                                                   parse.attr("urlencode")(pairs), parts.attr("fragment")));
}

}  // namespace orvanta::rest_caller
