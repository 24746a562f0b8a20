// orvanta.ai.model_gate: the client of the hosted generative-model service. ModelGate finds the API key
// (environment first, then the framework configuration), sends one prompt in one POST and returns the text of
// the first candidate's first part. The key travels only in the x-goog-api-key header, only to the service's
// origin, and never appears in an error text or in what an error carries (traceback, cause, context). The
// timeout bounds the whole exchange, and an answer is read up to a size cap.
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>

#include <string>

#include "common/binding.hpp"
#include "common/http_exchange.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

constexpr const char* kDefaultModel = "gemini-1.5-flash";
constexpr const char* kNoKey =
    "GEMINI_API_KEY not found! Please set GEMINI_API_KEY in your .env file or orvanta.yaml.";
// The largest answer read. The service writes at most some 65,000 tokens (about 0.3 MB of text, a little more
// as JSON); 8 MiB is far above any real answer yet keeps a runaway or hostile one from filling memory and the
// parsing that follows. A larger answer fails the call like an unreadable one.
constexpr Py_ssize_t kMaxAnswerBytes = 8 * 1024 * 1024;

struct ModelGate {};  // every field lives in the instance __dict__

nb::module_ this_module() { return py::import("orvanta.ai.model_gate"); }

nb::object environ_get(const char* name, nb::handle fallback) {
    return py::import("os").attr("environ").attr("get")(name, fallback);
}

// The framework configuration's two model settings as a plain mapping.
nb::dict load_config(nb::handle /*filepath: the framework loader decides what it reads*/) {
    nb::object config = this_module().attr("load_orvanta_config")();
    nb::dict settings;
    settings["gemini_api_key"] = config.attr("gemini_api_key");
    settings["gemini_model"] = nb::getattr(config, "gemini_model", nb::str(kDefaultModel));
    return settings;
}

void construct(nb::pointer_and_handle<ModelGate> self, nb::object config_path) {
    new (self.p) ModelGate();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "config_path", config_path);
    set_field(self.h, "config", this_module().attr("load_config")(config_path));
}

// A value, or "$NAME" naming an environment variable; none for an empty result.
nb::object resolve_secret(nb::handle value) {
    if (!truthy(value)) return nb::none();
    nb::object text = nb::str(value).attr("strip")();
    if (!truthy(text.attr("startswith")("$"))) return text;
    nb::object named = environ_get(py::utf8(text).substr(1).c_str(), nb::none());
    return truthy(named) ? named : nb::none();
}

nb::object get_api_key(nb::handle self, nb::handle provider_config) {
    for (const char* name : {"GEMINI_API_KEY", "GOOGLE_API_KEY"}) {
        nb::object key = environ_get(name, nb::str("")).attr("strip")();
        if (truthy(key)) return key;
    }
    nb::object configured = self.attr("_resolve_secret")(field(self, "config").attr("get")("gemini_api_key"));
    if (truthy(configured)) return configured;
    if (!provider_config.is_none() && truthy(provider_config)) {
        nb::object value = py::contains(provider_config, nb::str("api_key")) ? provider_config["api_key"]
                                                                     : provider_config.attr("get")("token", "");
        nb::object provided = self.attr("_resolve_secret")(value);
        if (truthy(provided)) return provided;
    }
    return nb::none();
}

nb::object get_active_model(nb::handle self) {
    return field(self, "config").attr("get")("gemini_model", kDefaultModel);
}

nb::object send_prompt(nb::handle self, nb::handle prompt, nb::handle system_instruction,
                       nb::handle usage_category) {
    nb::object key = self.attr("get_api_key")();
    if (!truthy(key)) {
        py::raise(PyExc_ValueError, kNoKey);
    }
    nb::object model = self.attr("get_active_model")();
    return self.attr("_call_gemini_with_key")(prompt, system_instruction, model, key, usage_category);
}

nb::object first_candidate_text(nb::handle data) {
    try {
        nb::int_ first(0);  // item lookup as Python does it: a mapping in place of a list gives KeyError
        return data["candidates"][first]["content"]["parts"][first]["text"];
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_KeyError) && !error.matches(PyExc_IndexError)) throw;
        std::string text = "Failed to parse Gemini API response structure. Response: " +
                           py::str(py::import("json").attr("dumps")(data, "ensure_ascii"_a = false));
        py::raise_from(nb::handle(PyExc_RuntimeError)(py::to_str(text)), error.value());
    }
}

// The response hook of the request: a redirect to another origin than the service's is refused before it is
// followed, so neither the key nor the prompt goes there.
nb::object refuse_other_origin(nb::handle service_origin, nb::handle response, nb::kwargs) {
    if (!truthy(response.attr("is_redirect"))) return nb::none();
    nb::object target = py::import("urllib.parse").attr("urljoin")(response.attr("url"),
                                                                   response.attr("headers")["location"]);
    nb::tuple origin = http::origin_of(target);
    if (origin.equal(service_origin)) return nb::none();
    response.attr("close")();
    nb::object shown = nb::object(origin[2]).is_none()
                           ? py::pyformat("{}://{}", origin[0], origin[1])
                           : py::pyformat("{}://{}:{}", origin[0], origin[1], origin[2]);
    py::raise(PyExc_RuntimeError,
              py::pyformat("Gemini API call failed (HTTP {}): refused to follow a redirect to another origin ({}); "
                           "the API key goes only to the service",
                           response.attr("status_code"), shown));
}

nb::object call_gemini_with_key(nb::handle, nb::handle prompt, nb::handle system_instruction, nb::handle model,
                                nb::handle api_key, nb::handle /*usage_category: a label only*/) {
    return secrets::masking(nb::make_tuple(api_key), [&]() -> nb::object {
        std::string url = py::str(this_module().attr("GEMINI_API_BASE")) + "/v1beta/models/" + py::str(model) +
                          ":generateContent";
        nb::dict headers;
        headers["Content-Type"] = "application/json";
        // A header value carries no surrounding blanks (HTTP drops them), so a key read from a variable "as set"
        // is sent without them.
        headers["x-goog-api-key"] = nb::str(api_key).attr("strip")();

        nb::dict part, content, body;
        part["text"] = prompt;
        content["parts"] = nb::list(nb::make_tuple(part));
        body["contents"] = nb::list(nb::make_tuple(content));
        if (truthy(system_instruction)) {
            nb::dict instruction_part, instruction;
            instruction_part["text"] = system_instruction;
            instruction["parts"] = nb::list(nb::make_tuple(instruction_part));
            body["systemInstruction"] = instruction;
        }

        // The exchange's errors come from inside requests, whose frames and objects hold the key: each leaves as
        // a detached copy. So does the JSON decoding error, which carries the answer.
        nb::object data = secrets::detaching(nb::make_tuple(api_key), [&] {
            nb::dict options, hooks;
            options["headers"] = headers;
            options["json"] = body;
            hooks["response"] = py::import("functools").attr("partial")(nb::cpp_function(&refuse_other_origin),
                                                                         http::origin_of(py::to_str(url)));
            options["hooks"] = hooks;
            return http::bounded(this_module().attr("_REQUEST_TIMEOUT"), nb::str("POST"), py::to_str(url),
                                 [&](http::Exchange& exchange) {
                nb::object response = exchange.send(nb::str("POST"), py::to_str(url), options);
                nb::object status = response.attr("status_code");
                if (exchange.read(response, kMaxAnswerBytes).is_none()) {
                    py::raise(PyExc_RuntimeError, "Gemini API call failed (HTTP " + py::str(status) +
                                                      "): the answer is larger than " +
                                                      std::to_string(kMaxAnswerBytes) + " bytes and was not read");
                }
                if (!status.equal(nb::int_(200))) {
                    std::string text = "Gemini API call failed (HTTP " + py::str(status) +
                                       "): " + py::str(response.attr("text"));
                    py::raise(PyExc_RuntimeError, text);
                }
                return response.attr("json")();
            });
        });
        return first_candidate_text(data);
    });
}

}  // namespace

NB_MODULE(model_gate, m) {
    m.doc() = "Client of the hosted generative-model service.";

    // The framework configuration loader, and the service's base address; both are read at call time.
    m.attr("load_orvanta_config") = py::import("orvanta.config.models").attr("load_config");
    m.attr("GEMINI_API_BASE") = "https://generativelanguage.googleapis.com";
    // Seconds for the whole request (connecting, the answer and any redirect); read at call time.
    m.attr("_REQUEST_TIMEOUT") = 60;

    m.def("load_config", &load_config, "filepath"_p = "orvanta.yaml",
          nb::sig("def load_config(filepath: str = 'orvanta.yaml') -> dict[str, typing.Any]"),
          "The framework configuration's gemini_api_key and gemini_model as a mapping.");

    nb::class_<ModelGate>(m, "ModelGate", nb::dynamic_attr(), "Client of the generative-model service.")
        .def("__init__", &construct, "config_path"_p = "orvanta.yaml",
             nb::sig("def __init__(self, config_path: str = 'orvanta.yaml') -> None"))
        .def("get_api_key", &get_api_key, "provider_config"_p = nb::none(),
             nb::sig("def get_api_key(self, provider_config: dict[str, typing.Any] | None = None) -> str | None"),
             "The API key from the environment, the configuration or the provider settings, or None.")
        .def("get_active_model", &get_active_model, nb::sig("def get_active_model(self) -> str"),
             "The configured model name.")
        .def("send_prompt", &send_prompt, "prompt"_p, "system_instruction"_p = "", "usage_category"_p = "",
             nb::sig("def send_prompt(self, prompt: str, system_instruction: str = '', "
                     "usage_category: str = '') -> str"),
             "Sends one prompt and returns the answer text.")
        .def("_call_gemini_with_key", &call_gemini_with_key, "prompt"_p, "system_instruction"_p, "model"_p,
             "api_key"_p, "usage_category"_p,
             nb::sig("def _call_gemini_with_key(self, prompt: str, system_instruction: str, model: str, "
                     "api_key: str, usage_category: str) -> str"),
             "One generateContent request with the given key and model.")
        .def_static("_resolve_secret", &resolve_secret, "value"_p,
                    nb::sig("def _resolve_secret(value: object) -> str | None"),
                    "A value, or the environment variable that '$NAME' names; None for an empty result.");
}
