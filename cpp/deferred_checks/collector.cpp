// SoftAssert: records failed checks instead of raising, and raises them together at a checkpoint.
#include "common/binding.hpp"
#include "common/dataclass.hpp"
#include "common/pytext.hpp"
#include "deferred_checks.hpp"

namespace orvanta::deferred_checks {

using namespace nb::literals;
using namespace orvanta::binding;

namespace {

// Returns None whether or not the condition holds, so a failed check never stops the caller. On a
// false condition, the record class is looked up on the module at call time and the record is
// appended to this object's `_failures`. The failure is also logged at debug level with the
// arguments passed separately, so logging formats them only when the record is emitted.
nb::object check(nb::handle self, nb::handle condition, nb::handle message, nb::handle label,
                 nb::handle expected, nb::handle actual) {
    if (truthy(condition)) return nb::none();
    nb::object record = this_module.attr("AssertionFailure")(message, label, expected, actual);
    self.attr("_failures").attr("append")(record);
    this_module.attr("logger").attr("debug")("soft_assert:fail  label=%s  message=%s", label, message);
    return nb::none();
}

// A shorthand hands its verdict to `check` through the object, so a subclass's `check` sees every check.
nb::object pass_on(nb::handle self, nb::handle condition, nb::handle message, nb::handle label,
                   nb::handle expected, nb::handle actual) {
    // The condition goes positionally and the rest as keywords, matching `check`'s signature. The
    // verdict object is passed as it is, and `check` decides by its truth value.
    self.attr("check")(condition, message, "label"_a = label, "expected"_a = expected, "actual"_a = actual);
    return nb::none();
}

// `message or pattern.format(first, second)`: the default is made before the check is evaluated.
nb::object settled(nb::handle message, const char* pattern, nb::handle first, nb::handle second) {
    // A false message (None or an empty string) is replaced by the formatted pattern, and a true
    // one is returned unchanged. Example: check_equal(4, 3) with no message gives "Expected 3, got
    // 4", since expected is formatted first.
    if (truthy(message)) return nb::borrow(message);
    return py::pyformat(pattern, first, second);
}

// Returns whatever the comparison returns, which need not be a bool; the verdict comes from its
// truth value later in `check`. A null result means Python raised, and that error propagates.
// steal takes the new reference without adding one.
nb::object compare(nb::handle left, nb::handle right, int operation) {
    PyObject* result = PyObject_RichCompare(left.ptr(), right.ptr(), operation);
    if (!result) throw nb::python_error();
    return nb::steal(result);
}

// Builds a new list holding the same items, so callers can change it without touching `_failures`;
// the records themselves are shared.
nb::object copy_of(nb::handle sequence) {
    PyObject* copy = PySequence_List(sequence.ptr());
    if (!copy) throw nb::python_error();
    return nb::steal(copy);
}

// check_gt / check_lt: a strict comparison; expected is the operator followed by the threshold.
void def_threshold_check(nb::handle cls, const char* name, int operation, const char* message_pattern,
                         const char* expected_pattern, const char* signature, const char* doc) {
    // The three strings are captured by value as pointers, and the callers pass literals. Example:
    // check_gt(3, 5) formats "Expected 3 > 5", compares 3 > 5 to False, and records expected "> 5"
    // with actual 3.
    dataclass::method(cls, name, [operation, message_pattern, expected_pattern](
                          nb::handle self, nb::handle actual, nb::handle threshold, nb::handle message,
                          nb::handle label) {
        nb::object text = settled(message, message_pattern, actual, threshold);
        nb::object verdict = compare(actual, threshold, operation);
        return pass_on(self, verdict, text, label, py::pyformat(expected_pattern, threshold), actual);
    }, "actual"_p, "threshold"_p, "message"_p = nb::none(), nb::kw_only(), "label"_p = nb::none(),
       nb::sig(signature), doc);
}

}  // namespace

void add_collector(nb::module_& module) {
    using dataclass::method;
    // Options for the `_failures` field: a fresh list per instance from `list`, and no parameter
    // for it in the generated constructor.
    nb::dict list_factory;
    list_factory["default_factory"] = py::import("builtins").attr("list");
    list_factory["init"] = false;
    nb::object cls = dataclass::make(module, "SoftAssert", "Collector for soft assertions.",
                                     {{"_failures", "list[AssertionFailure]", dataclass::field(list_factory).ptr()}},
                                     nb::dict());

    // The constructor takes no arguments and gives each instance its own empty list, so no two
    // collectors share failures.
    method(cls, "__init__", [](nb::handle self) { set_field(self, "_failures", nb::list()); },
           nb::sig("def __init__(self) -> None"));

    method(cls, "check", &check, "condition"_p, "message"_p = "Assertion failed", nb::kw_only(),
           "label"_p = nb::none(), "expected"_p = nb::none(), "actual"_p = nb::none(),
           nb::sig("def check(self, condition: bool, message: str = 'Assertion failed', *, "
                   "label: str | None = None, expected: typing.Any = None, actual: typing.Any = None) -> None"),
           "Record an assertion without stopping the test.");

    // Compares with ==. A false result records expected and actual in that order, e.g.
    // check_equal(4, 3) records expected 3 and actual 4.
    method(cls, "check_equal", [](nb::handle self, nb::handle actual, nb::handle expected, nb::handle message,
                                  nb::handle label) {
        nb::object text = settled(message, "Expected {!r}, got {!r}", expected, actual);
        return pass_on(self, compare(actual, expected, Py_EQ), text, label, expected, actual);
    }, "actual"_p, "expected"_p, "message"_p = nb::none(), nb::kw_only(), "label"_p = nb::none(),
       nb::sig("def check_equal(self, actual: typing.Any, expected: typing.Any, message: str | None = None, *, "
               "label: str | None = None) -> None"),
       "Shorthand: assert actual == expected.");

    // The message does not go through `settled`, so an explicit None or empty message is recorded
    // as given. The recorded expected is True, and actual is the raw value, not its truth value.
    method(cls, "check_true", [](nb::handle self, nb::handle value, nb::handle message, nb::handle label) {
        return pass_on(self, nb::bool_(truthy(value)), message, label, nb::bool_(true), value);
    }, "value"_p, "message"_p = "Expected truthy value", nb::kw_only(), "label"_p = nb::none(),
       nb::sig("def check_true(self, value: typing.Any, message: str = 'Expected truthy value', *, "
               "label: str | None = None) -> None"),
       "Shorthand: assert bool(value) is True.");

    method(cls, "check_false", [](nb::handle self, nb::handle value, nb::handle message, nb::handle label) {
        return pass_on(self, nb::bool_(!truthy(value)), message, label, nb::bool_(false), value);
    }, "value"_p, "message"_p = "Expected falsy value", nb::kw_only(), "label"_p = nb::none(),
       nb::sig("def check_false(self, value: typing.Any, message: str = 'Expected falsy value', *, "
               "label: str | None = None) -> None"),
       "Shorthand: assert bool(value) is False.");

    // The argument order is member then container, the reverse of check_contains. The member is
    // recorded as expected and the container as actual.
    method(cls, "check_in", [](nb::handle self, nb::handle member, nb::handle container, nb::handle message,
                               nb::handle label) {
        nb::object text = settled(message, "Expected {!r} in {!r}", member, container);
        return pass_on(self, nb::bool_(py::contains(container, member)), text, label, member, container);
    }, "member"_p, "container"_p, "message"_p = nb::none(), nb::kw_only(), "label"_p = nb::none(),
       nb::sig("def check_in(self, member: typing.Any, container: typing.Any, message: str | None = None, *, "
               "label: str | None = None) -> None"),
       "Shorthand: assert member in container.");

    // The expected slot holds the text "not None", which the failure report prints with repr.
    method(cls, "check_not_none", [](nb::handle self, nb::handle value, nb::handle message, nb::handle label) {
        return pass_on(self, nb::bool_(!value.is_none()), message, label, nb::str("not None"), value);
    }, "value"_p, "message"_p = "Expected non-None value", nb::kw_only(), "label"_p = nb::none(),
       nb::sig("def check_not_none(self, value: typing.Any, message: str = 'Expected non-None value', *, "
               "label: str | None = None) -> None"),
       "Shorthand: assert value is not None.");

    def_threshold_check(cls, "check_gt", Py_GT, "Expected {!r} > {!r}", "> {!r}",
                        "def check_gt(self, actual: typing.Any, threshold: typing.Any, message: str | None = None, *, "
                        "label: str | None = None) -> None",
                        "Shorthand: assert actual > threshold.");
    // Works like check_gt with <: check_lt(7, 5) records "Expected 7 < 5" with expected "< 5".
    def_threshold_check(cls, "check_lt", Py_LT, "Expected {!r} < {!r}", "< {!r}",
                        "def check_lt(self, actual: typing.Any, threshold: typing.Any, message: str | None = None, *, "
                        "label: str | None = None) -> None",
                        "Shorthand: assert actual < threshold.");

    // The needle is recorded as expected and the haystack as actual, the same roles check_in gives
    // its member and container.
    method(cls, "check_contains", [](nb::handle self, nb::handle haystack, nb::handle needle, nb::handle message,
                                     nb::handle label) {
        nb::object text = settled(message, "Expected {!r} to contain {!r}", haystack, needle);
        return pass_on(self, nb::bool_(py::contains(haystack, needle)), text, label, needle, haystack);
    }, "haystack"_p, "needle"_p, "message"_p = nb::none(), nb::kw_only(), "label"_p = nb::none(),
       nb::sig("def check_contains(self, haystack: str, needle: str, message: str | None = None, *, "
               "label: str | None = None) -> None"),
       "Shorthand: assert needle in haystack.");

    // Each access returns a new list, so appending to it records nothing.
    dataclass::property(cls, "failures", [](nb::handle self) -> nb::object { return copy_of(self.attr("_failures")); },
                        "Return a copy of recorded failures.");
    // Both read the length of `_failures` at each access, so they follow later checks, resets and
    // checkpoints.
    dataclass::property(cls, "failed", [](nb::handle self) -> nb::object {
        return nb::bool_(nb::len(nb::object(self.attr("_failures"))) > 0);
    }, "Return True if any soft assertion has failed.");
    dataclass::property(cls, "failure_count", [](nb::handle self) -> nb::object {
        return nb::int_(nb::len(nb::object(self.attr("_failures"))));
    }, "Return the number of recorded failures.");

    // With no failures it returns None. Otherwise the collector is empty once the error is raised,
    // so a second call with no new failures returns None; the error holds its own copy of the
    // records.
    method(cls, "assert_all", [](nb::handle self) -> nb::object {
        nb::object recorded = self.attr("_failures");
        if (nb::len(recorded) == 0) return nb::none();
        // The error is built before the list is emptied: should building it fail, no failure is lost.
        nb::object error = this_module.attr("SoftAssertionError")(copy_of(recorded));
        recorded.attr("clear")();
        py::raise(error);
    }, nb::sig("def assert_all(self) -> None"),
       "Raise SoftAssertionError if any soft assertion failed, then reset.");

    // Empties the same list object in place; lists returned earlier by `failures` keep their
    // records.
    method(cls, "reset", [](nb::handle self) { self.attr("_failures").attr("clear")(); },
           nb::sig("def reset(self) -> None"), "Discard all recorded failures without raising.");
}

}  // namespace orvanta::deferred_checks
