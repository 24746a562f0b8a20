// orvanta.rest_caller: a small synchronous HTTP client for endpoint checks, sending through `requests`.
#pragma once
#include <nanobind/nanobind.h>

#include "common/pytext.hpp"

namespace orvanta::rest_caller {

namespace nb = nanobind;

// A module-level name of orvanta.rest_caller (RestCallerError, ApiResponse), looked up when used.
inline constexpr py::Module this_module{"orvanta.rest_caller"};

// Raises the module's RestCallerError with `message`; with a cause unless `cause` is None.
[[noreturn]] void raise_rest_error(nb::handle message, nb::handle cause);

// RestCaller._build_url, _stringify_param and _normalize_expected_status.
nb::object build_url(nb::handle self, nb::handle path, nb::handle params);
nb::object stringify_param(nb::handle value);
nb::object normalize_expected_status(nb::handle expected_status);

// One exchange: sends the request, follows redirects (credentials stay with their origin, https never
// falls back to http) and reads the final response whole. Returns (status, headers, body, reason phrase);
// transport failures become RestCallerError with the transport's error as cause.
nb::tuple exchange(nb::handle method, nb::handle url, nb::dict headers, nb::handle body, nb::handle timeout);

// Refuses (RestCallerError), before anything is sent, a URL or header holding CR, LF or NUL, a header name
// that is not ASCII text and a header value that is not Latin-1 text. Messages name the header, never its
// value.
void refuse_unsendable(nb::handle url, nb::handle headers);

// Adds ApiResponse to the module.
void add_response(nb::module_& module);

}  // namespace orvanta::rest_caller
