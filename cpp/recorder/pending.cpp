// The catalogue's methods whose subsystems (the script editor's runner and AI tools) come in
// later work. Each exists now with its name and parameters, so the layout can bind it; it does the least that
// keeps the window usable and says on the terminal that it is not ready yet.
#include <deque>
#include <string>
#include <vector>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "recorder/recorder.hpp"

namespace orvanta::recorder {

using namespace orvanta::binding;

namespace {

enum class Result { Nothing, EmptyList, EmptyText, EmptyMapping };

struct Pending {
    const char* name;
    const char* parameters;  // as in the method's signature, without self
    Result result = Result::Nothing;
};

const Pending kPending[] = {
    // script editor and runner: AI review and generation, running the script
    {"_current_app_package_for_generation", "", Result::EmptyText},
    {"review_recorded_steps", ""},
    {"generate_screen_object_model", ""},
    {"regenerate_screen_object_model_with_feedback", ""},
    {"open_ai_review_folder", ""},
    {"merge_generated_screen_object_model", ""},
    {"_start_screen_object_generation", "user_feedback: str = ''"},
};

struct Parameter {
    std::string name;
    bool optional;
};

// "a: int, b: bool = False" -> [(a, required), (b, optional)]
std::vector<Parameter> parse(std::string_view text) {
    std::vector<Parameter> parameters;
    while (!text.empty()) {
        size_t comma = text.find(", ");
        std::string_view part = text.substr(0, comma);
        parameters.push_back({std::string(part.substr(0, part.find(':'))), part.find('=') != std::string_view::npos});
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 2);
    }
    return parameters;
}

[[noreturn]] void type_error(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw nb::python_error();
}

// Python's argument checks for a method with these parameters (no *args or **kwargs).
void check_arguments(const char* name, const std::vector<Parameter>& parameters, nb::args args, nb::kwargs kwargs) {
    if (args.size() > parameters.size())
        type_error(std::string(name) + "() takes " + std::to_string(parameters.size() + 1) +
                   " positional arguments but " + std::to_string(args.size() + 1) + " were given");
    size_t known = 0;
    for (size_t i = 0; i < parameters.size(); ++i) {
        bool by_name = kwargs.contains(parameters[i].name.c_str());
        if (i < args.size() && by_name)
            type_error(std::string(name) + "() got multiple values for argument '" + parameters[i].name + "'");
        if (by_name) ++known;
        if (i >= args.size() && !by_name && !parameters[i].optional)
            type_error(std::string(name) + "() missing required argument: '" + parameters[i].name + "'");
    }
    if (known != kwargs.size())
        for (auto [key, value] : kwargs) {
            bool listed = false;
            for (const Parameter& parameter : parameters) listed |= nb::str(parameter.name.c_str()).equal(key);
            if (!listed) type_error(std::string(name) + "() got an unexpected keyword argument '" + py::str(key) + "'");
        }
}

nb::object least_result(nb::handle self, Result result) {
    switch (result) {
        case Result::EmptyList: return nb::list();
        case Result::EmptyText: return nb::str("");
        case Result::EmptyMapping: return nb::dict();
        case Result::Nothing: break;
    }
    return nb::none();
}

void say_not_ready(const char* name) { print(std::string("[dim]Orvanta Studio: ") + name + " is not ready yet.[/dim]"); }

}  // namespace

void bind_pending(nb::class_<VisualRecorder>& cls) {
    static std::deque<std::string> signatures;  // nb::sig texts live as long as the module
    for (const Pending& pending : kPending) {
        std::string name = pending.name;
        std::vector<Parameter> parameters = parse(pending.parameters);
        Result result = pending.result;
        std::string& signature = signatures.emplace_back();
        signature = "def " + name + "(self" + (*pending.parameters ? ", " : "") + pending.parameters +
                                ") -> " + (result == Result::Nothing ? "None" : "object");
        cls.def(
            pending.name,
            [name, parameters, result](nb::handle self, nb::args args, nb::kwargs kwargs) {
                check_arguments(name.c_str(), parameters, args, kwargs);
                say_not_ready(name.c_str());
                return least_result(self, result);
            },
            nb::sig(signature.c_str()));
    }
}

}  // namespace orvanta::recorder
