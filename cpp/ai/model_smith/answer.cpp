// The model-facing half of generation: one prompt to the model client, its answer read as a generation
// result, and that result reduced to the list of files to write, with a test case always among them.
#include <nanobind/stl/string.h>

#include <string>
#include <unordered_set>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "smith.hpp"

using namespace nanobind::literals;

namespace orvanta::smith {

namespace {

using binding::truthy;

constexpr const char* kConfigPath = "brivell_config.py";
constexpr const char* kSystemInstruction = "You are a senior Orvanta automation agent. Output only raw JSON.";
constexpr const char* kUsageCategory = "Screen Object Model Code Generation";

}  // namespace

nb::object call_gemini_raw(nb::handle prompt) {
    // The client is looked up in its module for every call, so a test (or a later configuration) can put
    // another there.
    nb::object gate = py::import("importlib").attr("import_module")("orvanta.ai.model_gate").attr("ModelGate");
    nb::object client = gate(kConfigPath);
    return client.attr("send_prompt")(prompt, "system_instruction"_a = kSystemInstruction,
                                      "usage_category"_a = kUsageCategory);
}

nb::object parse_generation(nb::handle text) {
    nb::module_ re = py::import("re");
    nb::module_ json = py::import("json");
    nb::object cleaned = strip(text);
    if (truthy(cleaned.attr("startswith")("```"))) {
        cleaned = re.attr("sub")(R"(^```(?:json)?\s*)", "", cleaned, "count"_a = 1);
        cleaned = re.attr("sub")(R"(\s*```$)", "", cleaned, "count"_a = 1);
    }
    try {
        return json.attr("loads")(cleaned);
    } catch (nb::python_error& first) {
        if (!first.matches(json.attr("JSONDecodeError"))) throw;
        nb::object span = re.attr("search")(R"(\{.*\})", cleaned, re.attr("DOTALL"));
        if (span.is_none()) throw;
        return json.attr("loads")(span.attr("group")(0));
    }
}

nb::object call_gemini(nb::handle prompt) { return parse_generation(call_gemini_raw(prompt)); }

nb::list normalize_generated_files(nb::handle generated) {
    nb::object record = generated_file_type();
    nb::list files;
    for (nb::handle entry : generated.attr("get")("files", nb::list())) {
        nb::str path = safe_relative_path(nb::str(entry.attr("get")("path", "")));
        nb::object content = strip(nb::str(entry.attr("get")("content", ""))) + nb::str("\n");
        if (!truthy(strip(content))) continue;
        files.append(record(path, content));
    }
    return files;
}

nb::object ensure_testcase_files(nb::handle files, nb::handle recorded_code, nb::handle app_package) {
    for (nb::handle entry : files) {
        nb::object path = nb::str(entry.attr("path")).attr("replace")("\\", "/");
        if (truthy(path.attr("startswith")("tests/test_"))) return nb::borrow(files);
    }
    nb::list local = normalize_generated_files(fallback_generation(recorded_code, app_package));
    std::unordered_set<std::string> present;
    for (nb::handle entry : files) present.insert(py::str(entry.attr("path")));
    for (nb::handle entry : local) {
        if (!present.contains(py::str(entry.attr("path")))) files.attr("append")(entry);
    }
    return nb::borrow(files);
}

}  // namespace orvanta::smith
