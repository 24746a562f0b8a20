// ApiResponse: the immutable record of one response.
#include "common/binding.hpp"
#include "common/dataclass.hpp"
#include "rest_caller.hpp"
#include "common/pytext.hpp"

namespace orvanta::rest_caller {

using namespace nb::literals;
using namespace orvanta::binding;

// The options make ApiResponse frozen and slotted, so instances carry only the four fields listed
// below, and those fields are set once, in __init__.
void add_response(nb::module_& module) {
    nb::dict options;
    options["frozen"] = true;
    options["slots"] = true;
    nb::object cls = dataclass::make(module, "ApiResponse", "HTTP response object returned by RestCaller.",
                                     {{"status_code", "int"},
                                      {"headers", "dict[str, str]"},
                                      {"body", "bytes"},
                                      {"url", "str"}},
                                     options);
    // __init__ stores the four arguments exactly as given, by position or keyword in the listed
    // order, with no conversion or validation.
    dataclass::method(cls, "__init__", [](nb::handle self, nb::handle status_code, nb::handle headers,
                                          nb::handle body, nb::handle url) {
        dataclass::init_field(self, "status_code", status_code);
        dataclass::init_field(self, "headers", headers);
        dataclass::init_field(self, "body", body);
        dataclass::init_field(self, "url", url);
    }, "status_code"_p, "headers"_p, "body"_p, "url"_p,
       nb::sig("def __init__(self, status_code: int, headers: dict[str, str], body: bytes, url: str) -> None"));
    dataclass::property(cls, "text", [](nb::handle self) -> nb::object {
        return self.attr("body").attr("decode")("utf-8", "replace");
    }, "Decode response body as UTF-8 with replacement for invalid bytes.");
    // json parses text rather than body, so invalid UTF-8 reaches json.loads as U+FFFD. Malformed
    // JSON, including an empty body, raises json.JSONDecodeError.
    dataclass::method(cls, "json", [](nb::handle self) -> nb::object {
        return py::import("json").attr("loads")(self.attr("text"));
    }, nb::sig("def json(self) -> _JsonValue"), "Parse body as JSON.");
}

}  // namespace orvanta::rest_caller
