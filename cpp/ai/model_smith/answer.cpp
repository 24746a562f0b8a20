// The model-facing half of generation: one prompt to the model client, its answer read as a generation
// result, and that result reduced to the list of files to write, with a test case always among them.
#include <nanobind/stl/string.h>

#include <string>
#include <unordered_set>

#include "common/binding.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "common/secrets.hpp"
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

// Every step below is one scan of the text (str methods), so an answer of any size is read in linear time.
nb::object parse_generation(nb::handle text) {
    nb::module_ json = py::import("json");
    nb::object cleaned = strip(text);
    if (truthy(cleaned.attr("startswith")("```"))) {
        // The opening fence, an optional lower-case "json" and the blanks after it; then a closing fence with
        // the blanks before it.
        cleaned = cleaned.attr("removeprefix")("```").attr("removeprefix")("json").attr("lstrip")();
        if (truthy(cleaned.attr("endswith")("```"))) cleaned = cleaned.attr("removesuffix")("```").attr("rstrip")();
    }
    try {
        return json.attr("loads")(cleaned);
    } catch (nb::python_error& first) {
        if (!first.matches(json.attr("JSONDecodeError"))) throw;
        // The longest span from the first "{" to the last "}" after it.
        nb::object start = cleaned.attr("find")("{");
        nb::object end = cleaned.attr("rfind")("}");
        if (start.equal(nb::int_(-1)) || !truthy(end.attr("__gt__")(start))) throw;
        nb::object span = cleaned[nb::slice(start, end + nb::int_(1), nb::none())];
        return json.attr("loads")(span);
    }
}

nb::object call_gemini(nb::handle prompt) { return parse_generation(call_gemini_raw(prompt)); }

void add_notice(nb::list& notices, const std::string& text) {
    log::warning(text);
    notices.append(py::to_str(text));
}

std::string shape_problem(nb::handle generated) {
    if (!nb::isinstance<nb::dict>(generated)) return "The model's answer is not a JSON object.";
    nb::object files = generated.attr("get")("files");
    if (!files.is_none() && !nb::isinstance<nb::list>(files)) return "The model's answer has no list of \"files\".";
    return "";
}

nb::list normalize_files(nb::handle generated, nb::list& notices, nb::handle held) {
    std::string problem = shape_problem(generated);
    if (!problem.empty()) py::raise(PyExc_TypeError, problem);
    nb::object record = generated_file_type();
    nb::list files;
    nb::object entries = generated.attr("get")("files");
    if (entries.is_none()) return files;
    std::size_t number = 0;
    for (nb::handle entry : entries) {
        std::string which = "file entry " + std::to_string(++number) + " of the answer";
        if (!nb::isinstance<nb::dict>(entry)) {
            add_notice(notices, "Left out " + which + ": it is not a JSON object.");
            continue;
        }
        nb::object path_value = entry.attr("get")("path", "");
        if (!nb::isinstance<nb::str>(path_value) || !is_valid_unicode(path_value)) {
            add_notice(notices, "Left out " + which + ": its path is not text.");
            continue;
        }
        nb::str path = clean_relative_path(path_value, held);
        if (!in_generated_folder(path)) {
            add_notice(notices, "Left out " + py::str(path) + ": generated files belong under " +
                                    generated_folders_text() + ".");
            continue;
        }
        nb::object content_value = entry.attr("get")("content", "");
        if (!nb::isinstance<nb::str>(content_value) || !is_valid_unicode(content_value)) {
            add_notice(notices, "Left out " + py::str(path) + ": its content is not text.");
            continue;
        }
        nb::object content = strip(content_value) + nb::str("\n");
        if (!truthy(strip(content))) continue;
        files.append(record(path, content));
    }
    return files;
}

nb::list normalize_generated_files(nb::handle generated) {
    nb::list notices;
    return normalize_files(generated, notices, secrets::held());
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
