// The failure record and the error that reports a list of them.
#include "deferred_checks.hpp"

#include "common/binding.hpp"
#include "common/dataclass.hpp"
#include "common/pyclass.hpp"
#include "common/pytext.hpp"

namespace orvanta::deferred_checks {

using namespace nb::literals;
using namespace orvanta::binding;

namespace {

// The text form (`str`) or printable form (`repr`) of a recorded value. One that cannot be written shows as
// such, "<repr() of Thing failed: ValueError: bad repr>", so one odd value never hides the other failures.
nb::object shown(nb::handle value, const char* form) {
    try {
        return py::import("builtins").attr(form)(value);
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        nb::object kind = nb::borrow(error.type()).attr("__name__");
        nb::object why = kind;
        ignore_ordinary([&] { why = py::pyformat("{}: {}", kind, nb::borrow(error.value())); });
        return py::pyformat("<{}() of {} failed: {}>", form, value.type().attr("__qualname__"), why);
    }
}

// The report: a count line, then per record "  [n]", " (label)" when the label is true, the message, and a
// second line with expected and actual when either is set. Built from Python strings so any text survives.
nb::object failure_report(nb::list failures) {
    nb::list lines;
    lines.append(py::pyformat("{} soft assertion(s) failed:", nb::len(failures)));
    size_t number = 0;
    for (nb::handle record : failures) {
        ++number;
        nb::object label = record.attr("label");
        nb::object prefix = py::pyformat("  [{}]", number);
        if (truthy(label)) prefix = py::pyformat("{} ({})", prefix, shown(label, "str"));
        lines.append(py::pyformat("{} {}", prefix, shown(record.attr("message"), "str")));
        nb::object expected = record.attr("expected"), actual = record.attr("actual");
        if (!expected.is_none() || !actual.is_none())
            lines.append(py::pyformat("        expected={}  actual={}", shown(expected, "repr"), shown(actual, "repr")));
    }
    return nb::str("\n").attr("join")(lines);
}

nb::dict frozen_slots() {
    nb::dict options;
    options["frozen"] = true;
    options["slots"] = true;
    return options;
}

void add_failure_record(nb::module_& module) {
    nb::object cls = dataclass::make(module, "AssertionFailure", "Record of a single failed soft assertion.",
                                     {{"message", "str"},
                                      {"label", "str | None", Py_None},
                                      {"expected", "Any", Py_None},
                                      {"actual", "Any", Py_None}},
                                     frozen_slots());
    dataclass::method(cls, "__init__", [](nb::handle self, nb::handle message, nb::handle label,
                                          nb::handle expected, nb::handle actual) {
        dataclass::init_field(self, "message", message);
        dataclass::init_field(self, "label", label);
        dataclass::init_field(self, "expected", expected);
        dataclass::init_field(self, "actual", actual);
    }, "message"_p, "label"_p = nb::none(), "expected"_p = nb::none(), "actual"_p = nb::none(),
       nb::sig("def __init__(self, message: str, label: str | None = None, expected: typing.Any = None, "
               "actual: typing.Any = None) -> None"));
}

void add_error(nb::module_& module) {
    nb::object base = py::import("orvanta.errors").attr("OrvantaError");
    nb::dict body;
    body["__doc__"] = nb::str("Raised when one or more soft assertions fail at checkpoint or context exit.");
    body["__init__"] = pyclass::method("__init__", [](nb::handle self, nb::handle failures) {
        PyObject* copy = PySequence_List(failures.ptr());
        if (!copy) throw nb::python_error();
        nb::list own = nb::steal<nb::list>(copy);
        set_field(self, "failures", own);
        set_field(self, "failure_count", nb::int_(nb::len(own)));
        nb::object super = py::import("builtins").attr("super");
        super(this_module.attr("SoftAssertionError"), self).attr("__init__")(failure_report(own));
    }, "failures"_p, nb::sig("def __init__(self, failures: list[AssertionFailure]) -> None"));
    module.attr("SoftAssertionError") =
        pyclass::make("SoftAssertionError", nb::make_tuple(base), body, "orvanta.deferred_checks");
}

}  // namespace

void add_records(nb::module_& module) {
    add_error(module);
    add_failure_record(module);
}

}  // namespace orvanta::deferred_checks
