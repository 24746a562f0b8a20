#include "common/log.hpp"

#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "common/pytext.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace nb = nanobind;

namespace orvanta::log {
namespace {

struct LevelInfo {
    const char* method;  // loguru's logger method
    int number;          // loguru's severity (fixed for its built-in levels)
};

LevelInfo level_info(Level level) {
    switch (level) {
        case Level::debug: return {"debug", 10};
        case Level::info: return {"info", 20};
        case Level::success: return {"success", 25};
        case Level::warning: return {"warning", 30};
        case Level::error: return {"error", 40};
    }
    return {"info", 20};
}

// A tiny Python function per module name, whose globals' __name__ is that name: loguru takes a record's name
// (and checks `logger.disable`) from the frame that calls the logger, and a call from C++ would otherwise show
// the frame of whatever Python code called into the module. Its function is "<native>" and its line 0.
struct Emitter {
    std::string module;
    PyObject* name;      // the module name as a str, for the enabled check
    PyObject* function;  // emit(log, message): log(message)
};

// Made under the GIL, never freed: they live as long as the module's code may log.
std::vector<Emitter>& emitters() {
    static auto* all = new std::vector<Emitter>();
    return *all;
}

const Emitter& emitter(const char* module) {
    for (const Emitter& known : emitters())
        if (known.module == module) return known;
    nb::module_ builtins = py::import("builtins");
    nb::dict globals;
    globals["__name__"] = nb::str(module);
    globals["__builtins__"] = builtins;
    std::string file = std::string("<") + module + ">";
    builtins.attr("exec")(builtins.attr("compile")("def emit(log, message): log(message)", file.c_str(), "exec"),
                          globals);
    nb::object function = globals["emit"];
    nb::object code = function.attr("__code__");
    function.attr("__code__") = code.attr("replace")(nb::arg("co_firstlineno") = 0, nb::arg("co_name") = "<native>",
                                                     nb::arg("co_qualname") = "<native>");
    // Building ran Python code, which may have let another thread add the same module meanwhile.
    for (const Emitter& known : emitters())
        if (known.module == module) return known;
    return emitters().emplace_back(
        Emitter{module, nb::str(module).release().ptr(), function.release().ptr()});
}

PyObject* interned(const char* text) {
    PyObject* name = PyUnicode_InternFromString(text);
    if (name == nullptr) throw nb::python_error();
    return name;
}

// The state loguru keeps on its logger's core is replaced (never changed in place) when sinks or the enabled
// names change, so each read sees one consistent version. 1: a sink takes the record, 0: none does,
// -1: the state is not what this check knows (loguru not imported yet, another version); an error that
// reading it raises is such a surprise too.
int read_sink_state(int level_number, PyObject* module_name) {
    static PyObject* const loguru_name = interned("loguru");
    static PyObject* const logger_name = interned("logger");
    static PyObject* const core_name = interned("_core");
    static PyObject* const handlers_name = interned("handlers");
    static PyObject* const min_level_name = interned("min_level");
    static PyObject* const enabled_name = interned("enabled");

    nb::object loguru = nb::steal(PyImport_GetModule(loguru_name));
    if (!loguru.is_valid()) return -1;
    nb::object logger = nb::steal(PyObject_GetAttr(loguru.ptr(), logger_name));
    if (!logger.is_valid()) return -1;
    nb::object core = nb::steal(PyObject_GetAttr(logger.ptr(), core_name));
    if (!core.is_valid()) return -1;
    nb::object handlers = nb::steal(PyObject_GetAttr(core.ptr(), handlers_name));
    if (!handlers.is_valid()) return -1;
    nb::object min_level = nb::steal(PyObject_GetAttr(core.ptr(), min_level_name));
    if (!min_level.is_valid()) return -1;
    nb::object enabled = nb::steal(PyObject_GetAttr(core.ptr(), enabled_name));
    if (!enabled.is_valid() || !PyDict_Check(enabled.ptr())) return -1;
    int any = PyObject_IsTrue(handlers.ptr());
    if (any <= 0) return any;
    nb::object number = nb::steal(PyLong_FromLong(level_number));
    int below = number.is_valid() ? PyObject_RichCompareBool(number.ptr(), min_level.ptr(), Py_LT) : -1;
    if (below != 0) return below < 0 ? -1 : 0;
    PyObject* status = PyDict_GetItemWithError(enabled.ptr(), module_name);
    if (status != nullptr) return status == Py_False ? 0 : 1;
    if (PyErr_Occurred()) return -1;
    // A name loguru has not met yet: decided as loguru will decide it, by the first prefix of its activation
    // list ("orvanta." for logger.disable("orvanta")) that the dotted name starts with.
    static PyObject* const activation_name = interned("activation_list");
    nb::object activations = nb::steal(PyObject_GetAttr(core.ptr(), activation_name));
    if (!activations.is_valid()) return -1;
    const char* name = PyUnicode_AsUTF8(module_name);
    if (name == nullptr) return -1;
    const std::string dotted = std::string(name) + ".";
    for (nb::handle activation : activations) {
        const char* prefix = PyUnicode_AsUTF8(activation[0].ptr());
        if (prefix == nullptr) return -1;
        if (dotted.starts_with(prefix)) return PyObject_IsTrue(activation[1].ptr());
    }
    return 1;
}

int reaches_a_sink(int level_number, PyObject* module_name) {
    int reached = -1;
    binding::ignore_ordinary([&] { reached = read_sink_state(level_number, module_name); });
    return reached;
}

}  // namespace

bool enabled(Level level, const char* module) {
    int reached = reaches_a_sink(level_info(level).number, emitter(module).name);
    if (reached < 0) PyErr_Clear();  // unknown: build the message and let loguru decide
    return reached != 0;
}

// The logger is looked up at every call so tests can swap or configure it freely.
void write(Level level, std::string_view message, const char* module) {
    nb::object logger = py::import("loguru").attr("logger");
    nb::handle(emitter(module).function)(logger.attr(level_info(level).method), nb::str(message.data(), message.size()));
}

}  // namespace orvanta::log
