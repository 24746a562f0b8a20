// orvanta.waits: explicit waits on a WebDriver-style driver. Waiter wraps Selenium's polling loop and
// expected conditions, adds conditions of its own (conditions.cpp) and turns the loop's time-out into the
// framework's WaitTimeoutError with a message naming what was awaited.
//
// Selenium is optional when the module loads: without it, TimeoutException stands for Exception and `ec` and
// `WebDriverWait` for None, so every wait fails when it reaches them. Module names are read at call time.
#include <string>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "waits.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;
using namespace orvanta::waits;

namespace orvanta::waits {


}  // namespace orvanta::waits

namespace {

// Waiter holds no C++ state: the driver, the default time-out and the poll frequency live as
// instance attributes written by construct, which relies on the class being bound with
// nb::dynamic_attr.
struct Waiter {};

using Self = nb::handle_t<Waiter>;

// The format and its arguments go to logger.debug separately, so the %-style substitution is done
// by logging only when the record is emitted.
template <typename... Args>
void log_start(const std::string& format, const Args&... args) {
    this_module.attr("logger").attr("debug")(py::to_str(format), args...);
}

// Looked up as a Python attribute rather than calling resolve_timeout directly, so a subclass or
// instance that overrides _resolve_timeout changes every wait's time-out.
nb::object resolve(Self self, nb::handle timeout) { return self.attr("_resolve_timeout")(timeout); }

void construct(nb::pointer_and_handle<Waiter> self, nb::object driver, nb::object default_timeout,
               nb::object poll_frequency) {
    // The Waiter is built in the storage nanobind hands to a custom __init__, then marked ready
    // before any attribute is written on the instance.
    new (self.p) Waiter();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "_driver", driver);
    set_field(self.h, "_default_timeout", default_timeout);
    set_field(self.h, "_poll_frequency", poll_frequency);
}

// Only None falls back to the default; 0 or 0.0 is kept as given, so timeout=0 gives a single
// check rather than the 10-second default.
nb::object resolve_timeout(Self self, nb::object timeout) {
    return timeout.is_none() ? self.attr("_default_timeout") : timeout;
}

// Builds a new WebDriverWait per call from the resolved time-out and the stored poll frequency;
// its until returns the condition's first truthy value.
nb::object until(Self self, nb::object condition, nb::object timeout, nb::object message, nb::object) {
    nb::object seconds = resolve(self, timeout);
    nb::object loop = this_module.attr("WebDriverWait")(self.attr("_driver"), seconds,
                                                   "poll_frequency"_a = self.attr("_poll_frequency"));
    try {
        return loop.attr("until")(condition, message);
    } catch (nb::python_error& error) {
        if (!error.matches(this_module.attr("TimeoutException"))) throw;
        // The default message '' is falsy, so a call without a message gets the generic text.
        nb::object text = truthy(message) ? message : nb::object(py::to_str("Explicit wait timed out"));
        // The framework error is raised with the loop's exception as its cause, so the Selenium
        // time-out stays visible in the traceback.
        py::raise_from(this_module.attr("WaitTimeoutError")(text), error.value());
    }
}

// Goes through self.until as a Python attribute, so an overridden until sees every built-in wait.
nb::object call_until(Self self, nb::handle condition, nb::handle seconds, nb::handle message) {
    return self.attr("until")(condition, "timeout"_a = seconds, "message"_a = message);
}

// The same call, also handing the locator on to until.
nb::object call_until(Self self, nb::handle condition, nb::handle seconds, nb::handle message, nb::handle locator) {
    return self.attr("until")(condition, "timeout"_a = seconds, "message"_a = message, "locator"_a = locator);
}

// The four waits on one of Selenium's expected conditions built on the locator alone.
struct SingleWait {
    // The Python method name the entry is bound under.
    const char* method;
    // The word logged after "wait:", e.g. "wait:presence".
    const char* tag;
    // The attribute of `ec` called with the locator to build the condition.
    const char* condition;
    const char* message;  // str.format template: the locator
    // Docstring of the bound method.
    const char* doc;
    // Stub signature passed to nb::sig.
    const char* signature;
};

// Formats the message with the locator: ("id", "ok") with "Element not present: {}" gives "Element
// not present: ('id', 'ok')".
nb::object on_expected(Self self, nb::handle locator, nb::handle timeout, const SingleWait& wait) {
    // Resolved before logging so the log line shows the actual seconds rather than None.
    nb::object seconds = resolve(self, timeout);
    log_start(std::string("wait:") + wait.tag + "  %s  timeout=%.1fs", locator, seconds);
    nb::object condition = this_module.attr("ec").attr(wait.condition)(locator);
    return call_until(self, condition, seconds, py::to_str(wait.message).format(locator), locator);
}

// Selenium's text_to_be_present_in_element yields True, not the element, so this wait returns
// True; text "Hi" gives the message "Text 'Hi' not found in element: …".
nb::object for_text_contains(Self self, nb::object locator, nb::object text, nb::object timeout) {
    nb::object seconds = resolve(self, timeout);
    log_start("wait:text_contains  %s  text=%r  timeout=%.1fs", locator, text, seconds);
    nb::object condition = this_module.attr("ec").attr("text_to_be_present_in_element")(locator, text);
    return call_until(self, condition, seconds, py::to_str("Text {!r} not found in element: {}").format(text, locator),
                      locator);
}

// Uses the module's own exact_match, so the value returned is the element whose text equals `text`
// exactly.
nb::object for_text_equals(Self self, nb::object locator, nb::object text, nb::object timeout) {
    nb::object seconds = resolve(self, timeout);
    log_start("wait:text_equals  %s  text=%r  timeout=%.1fs", locator, text, seconds);
    return call_until(self, exact_match(locator, text), seconds,
                      py::to_str("Text {!r} not matched in element: {}").format(text, locator), locator);
}

nb::object for_all_visible(Self self, nb::object locators, nb::object timeout) {
    // The iterable is read once into a list, so a generator is not exhausted before the condition
    // and the message reuse it.
    nb::list group = new_list(locators);
    // An empty group returns an empty list at once, without logging or waiting.
    if (group.size() == 0) return nb::list();
    nb::object seconds = resolve(self, timeout);
    log_start("wait:all_visible  %d locators  timeout=%.1fs", nb::int_(group.size()), seconds);
    return call_until(self, all_visible(group), seconds,
                      py::to_str("Not all elements became visible: {!r}").format(group));
}

nb::object for_all_gone(Self self, nb::object locators, nb::object timeout) {
    // No empty-group shortcut here: with no locators the condition is True on its first
    // evaluation.
    nb::list group = new_list(locators);
    nb::object seconds = resolve(self, timeout);
    log_start("wait:all_gone  %d locators  timeout=%.1fs", nb::int_(group.size()), seconds);
    nb::object value = call_until(self, all_gone(group), seconds,
                                  py::to_str("Some elements still visible: {!r}").format(group));
    // The condition's value is reduced to a plain bool.
    return nb::bool_(truthy(value));
}

// The context and activity waits: the name found, as text.
nb::object for_name(Self self, nb::handle subject, nb::handle timeout, const char* log_format,
                    nb::handle condition, const char* message) {
    nb::object seconds = resolve(self, timeout);
    log_start(log_format, subject, seconds);
    // The condition's value (the matched context name, or the activity text) is converted to str
    // before returning.
    return nb::str(call_until(self, condition, seconds, py::to_str(message).format(subject)));
}

nb::object for_context_contains(Self self, nb::object substring, nb::object timeout) {
    // The substring is both the log argument and the {!r} in the message, e.g. "No context
    // containing 'WEBVIEW' became available".
    return for_name(self, substring, timeout, "wait:context_contains  %r  timeout=%.1fs", context_contains(substring),
                    "No context containing {!r} became available");
}

nb::object for_android_activity(Self self, nb::object partial_name, nb::object timeout) {
    // Same path as for_context_contains, with activity_contains as the condition.
    return for_name(self, partial_name, timeout, "wait:android_activity  %r  timeout=%.1fs",
                    activity_contains(partial_name), "Activity containing {!r} did not appear");
}

nb::object for_any_visible(Self self, nb::object locators, nb::object timeout) {
    nb::list group = new_list(locators);
    nb::object seconds = resolve(self, timeout);
    // An empty group still waits: any_visible over no locators is always False, so the call runs
    // the full time-out and raises WaitTimeoutError.
    log_start("wait:any_visible  %d locators  timeout=%.1fs", nb::int_(group.size()), seconds);
    return call_until(self, any_visible(group), seconds, py::to_str("None of {!r} became visible").format(group));
}

// Its time-out is not resolved here: the default is its own 5 seconds, and a None reaches `until`, which
// then takes the waiter's default (the log line shows it as None).
nb::object for_android_toast(Self self, nb::object text_substring, nb::object timeout) {
    // None cannot be formatted with %.1f, so it is logged with %s instead.
    if (timeout.is_none()) {
        log_start("wait:android_toast  text=%r  timeout=%s", text_substring, timeout);
    } else {
        log_start("wait:android_toast  text=%r  timeout=%.1fs", text_substring, timeout);
    }
    // The toast XPath as a locator tuple, passed to until as the locator argument.
    nb::object toast = nb::make_tuple("xpath", "//android.widget.Toast");
    return call_until(self, toast_contains(text_substring), timeout,
                      py::to_str("Android toast containing {!r} did not appear").format(text_substring), toast);
}

// The lambdas bound below capture references to these entries, which is sound because a
// namespace-scope array has static storage duration.
const SingleWait single_waits[] = {
    {"for_presence", "presence", "presence_of_element_located", "Element not present: {}",
     "Wait for element presence and return it.",
     "def for_presence(self, locator: Locator, *, timeout: float | None = None) -> typing.Any"},
    {"for_visibility", "visibility", "visibility_of_element_located", "Element not visible: {}",
     "Wait for element visibility and return it.",
     "def for_visibility(self, locator: Locator, *, timeout: float | None = None) -> typing.Any"},
    {"for_clickable", "clickable", "element_to_be_clickable", "Element not clickable: {}",
     "Wait for element to be clickable and return it.",
     "def for_clickable(self, locator: Locator, *, timeout: float | None = None) -> typing.Any"},
};

// Selenium's three names, or their stand-ins when Selenium cannot be imported.
void bind_selenium(nb::module_& m) {
    try {
        nb::object timeout_exception = py::import("selenium.common.exceptions").attr("TimeoutException");
        nb::object conditions = py::import("selenium.webdriver.support.expected_conditions");
        nb::object wait_loop = py::import("selenium.webdriver.support.wait").attr("WebDriverWait");
        m.attr("TimeoutException") = timeout_exception;
        m.attr("ec") = conditions;
        m.attr("WebDriverWait") = wait_loop;
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        // Exception stands in so the except in until still has a type to match against.
        m.attr("TimeoutException") = nb::handle(PyExc_Exception);
        m.attr("ec") = nb::none();
        m.attr("WebDriverWait") = nb::none();
    }
}

}  // namespace

NB_MODULE(waits, m) {
    m.doc() = "Generic explicit wait primitives for mobile UI interactions.";

    nb::module_ typing = py::import("typing");
    nb::object builtins = py::import("builtins");
    // Locator is the runtime alias tuple[str, str]; Locators is an Iterable of it.
    nb::object locator_type = builtins.attr("tuple")[nb::make_tuple(builtins.attr("str"), builtins.attr("str"))];
    m.attr("Locator") = locator_type;
    m.attr("Locators") = py::import("collections.abc").attr("Iterable")[locator_type];
    m.attr("ConditionResult") = typing.attr("TypeVar")("ConditionResult");
    m.attr("logger") = py::import("logging").attr("getLogger")("orvanta.waits");
    // Imported at load time, so the module cannot load without orvanta.errors.
    m.attr("WaitTimeoutError") = py::import("orvanta.errors").attr("WaitTimeoutError");
    bind_selenium(m);

    // dynamic_attr is what allows construct to store _driver, _default_timeout and _poll_frequency
    // on instances.
    nb::class_<Waiter> cls(m, "Waiter", nb::dynamic_attr(), "Thin wrapper over Selenium wait APIs with framework-level errors.");
    // Defaults are 10.0 seconds and a 0.5-second poll; both are keyword-only.
    cls.def("__init__", &construct, "driver"_p, nb::kw_only(), "default_timeout"_p = 10.0, "poll_frequency"_p = 0.5,
            nb::sig("def __init__(self, driver: typing.Any, *, default_timeout: float = 10.0, "
                    "poll_frequency: float = 0.5) -> None"))
        .def_prop_ro("default_timeout", [](Self self) { return self.attr("_default_timeout"); },
                     nb::for_getter(nb::sig("def default_timeout(self) -> float")),
                     nb::for_getter("The default wait timeout in seconds."))
        .def("_resolve_timeout", &resolve_timeout, "timeout"_p,
             nb::sig("def _resolve_timeout(self, timeout: float | None) -> float"))
        .def("until", &until, "condition"_p, nb::kw_only(), "timeout"_p = nb::none(), "message"_p = "",
             "locator"_p = nb::none(), "Wait until a custom condition is truthy and return its value.",
             nb::sig("def until(self, condition: collections.abc.Callable[[typing.Any], ConditionResult], *, "
                     "timeout: float | None = None, message: str = '', locator: Locator | None = None) "
                     "-> ConditionResult"));
    // Each table entry becomes a method with a keyword-only timeout defaulting to None.
    for (const SingleWait& wait : single_waits) {
        cls.def(wait.method, [&wait](Self self, nb::object locator, nb::object timeout) {
            return on_expected(self, locator, timeout, wait);
        }, "locator"_p, nb::kw_only(), "timeout"_p = nb::none(), wait.doc, nb::sig(wait.signature));
    }
    cls.def("for_invisibility", [](Self self, nb::object locator, nb::object timeout) {
            // Empty doc and signature, since on_expected reads only the tag, the condition name
            // and the message.
            static const SingleWait wait{"for_invisibility", "invisibility", "invisibility_of_element_located",
                                         "Element still visible: {}", "", ""};
            // Selenium's invisibility condition may return the element or True; either way the
            // method returns a bool.
            return nb::bool_(truthy(on_expected(self, locator, timeout, wait)));
        }, "locator"_p, nb::kw_only(), "timeout"_p = nb::none(),
        "Wait for element to be invisible (or absent) and return True.",
        nb::sig("def for_invisibility(self, locator: Locator, *, timeout: float | None = None) -> bool"))
        .def("for_text_contains", &for_text_contains, "locator"_p, "text"_p, nb::kw_only(), "timeout"_p = nb::none(),
             "Wait until element text contains substring, return True.",
             nb::sig("def for_text_contains(self, locator: Locator, text: str, *, timeout: float | None = None) "
                     "-> bool"))
        .def("for_text_equals", &for_text_equals, "locator"_p, "text"_p, nb::kw_only(), "timeout"_p = nb::none(),
             "Wait until element text exactly matches, return element.",
             nb::sig("def for_text_equals(self, locator: Locator, text: str, *, timeout: float | None = None) "
                     "-> typing.Any"))
        .def("for_all_visible", &for_all_visible, "locators"_p, nb::kw_only(), "timeout"_p = nb::none(),
             "Wait until all elements are visible simultaneously and return them.",
             nb::sig("def for_all_visible(self, locators: Locators, *, timeout: float | None = None) "
                     "-> list[typing.Any]"))
        .def("for_all_gone", &for_all_gone, "locators"_p, nb::kw_only(), "timeout"_p = nb::none(),
             "Wait until every locator in the list is invisible or absent.",
             nb::sig("def for_all_gone(self, locators: Locators, *, timeout: float | None = None) -> bool"))
        .def("for_context_contains", &for_context_contains, "substring"_p, nb::kw_only(), "timeout"_p = nb::none(),
             "Wait until a driver context name contains substring and return it.",
             nb::sig("def for_context_contains(self, substring: str, *, timeout: float | None = None) -> str"))
        .def("for_android_activity", &for_android_activity, "partial_name"_p, nb::kw_only(),
             "timeout"_p = nb::none(), "Wait until current Android activity name contains partial_name.",
             nb::sig("def for_android_activity(self, partial_name: str, *, timeout: float | None = None) -> str"))
        .def("for_any_visible", &for_any_visible, "locators"_p, nb::kw_only(), "timeout"_p = nb::none(),
             "Wait until any one of the locators is visible and return it.",
             nb::sig("def for_any_visible(self, locators: Locators, *, timeout: float | None = None) -> typing.Any"))
        .def("for_android_toast", &for_android_toast, "text_substring"_p, nb::kw_only(), "timeout"_p = 5.0,
             "Wait for an Android toast containing text_substring and return its element.",
             nb::sig("def for_android_toast(self, text_substring: str, *, timeout: float | None = 5.0) -> typing.Any"));
}
