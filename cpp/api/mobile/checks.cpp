// Polling checks and verifications. Every attempt runs the queue through the Mobile's own `execute` and
// asks the device engine one question; the shared poll loop repeats a miss every 0.5 seconds until
// `timeout` seconds have passed. Checks answer a boolean; verifications return the Mobile or raise
// AssertionError. Errors of the flush or the engine end the call unchanged.
#include <string>

#include "bindings.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"
#include "screen_text.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

namespace {

// One attempt's question to the engine, asked after a flush; true when the attempt succeeds.
using Question = bool (*)(nb::handle engine, nb::handle argument);

bool present(nb::handle engine, nb::handle target) { return truthy(engine.attr("is_present")(target)); }
bool enabled(nb::handle engine, nb::handle target) { return truthy(engine.attr("is_enabled")(target)); }
bool exact_text_shown(nb::handle engine, nb::handle text) {
    return py::contains(engine.attr("get_all_text")(), text);
}
bool text_contained(nb::handle engine, nb::handle text) {
    return any_contains_ignoring_case(engine.attr("get_all_text")(), text);
}

bool poll_question(nb::handle self, Question question, nb::handle argument, nb::handle timeout) {
    return poll(timeout, [&] {
        flush(self);
        return question(engine_of(self), argument);
    });
}

// An absence is proven only on a screen that was read: a dump that failed, came back empty or is not XML
// proves nothing, and the next attempt reads the screen afresh. Polls like every check; `unreadable` is why
// the last attempt could not read the screen (None when it could, or when the element was there).
bool poll_absent(nb::handle self, nb::handle target, nb::handle timeout, nb::object& unreadable) {
    return poll(timeout, [&] {
        flush(self);
        nb::object engine = engine_of(self);
        unreadable = nb::none();
        if (present(engine, target)) return false;
        unreadable = engine.attr("_screen_read_failure")();
        if (unreadable.is_none()) return true;
        engine.attr("invalidate_hierarchy_cache")();
        return false;
    });
}

// "the screen could not be read (<why>)"
std::string unreadable_text(nb::handle reason) { return "the screen could not be read (" + py::str(reason) + ")"; }

void def_check(nb::class_<Mobile>& cls, const char* method, Question question, const char* doc) {
    cls.def(method, [question](nb::handle_t<Mobile> self, nb::object target, nb::object timeout) {
        return poll_question(self, question, target, timeout);
    }, "target"_p, "timeout"_p = 0, doc,
       nb::sig(signature(method, "(self, target: str, timeout: float = 0) -> bool").c_str()));
}

// A verification: the Mobile when the question succeeds within the timeout, else AssertionError with
// "Verification failed: " and `message`, whose {} is the argument in its text form.
void def_verification(nb::class_<Mobile>& cls, const char* method, const char* parameter, Question question,
                      const char* message, const char* doc) {
    cls.def(method, [question, message](nb::handle_t<Mobile> self, nb::object argument,
                                        nb::object timeout) -> nb::object {
        if (poll_question(self, question, argument, timeout)) return nb::borrow(self);
        nb::object text = py::pyformat(std::string("Verification failed: ") + message, argument);
        py::raise(nb::handle(PyExc_AssertionError)(text));
    }, nb::arg(parameter).none(), "timeout"_p = 0, doc,
       nb::sig((signature(method, "(self, ") + parameter + ": str, timeout: float = 0) -> Mobile").c_str()));
}

}  // namespace

void bind_checks(Classes& classes) {
    auto& cls = classes.mobile;

    def_check(cls, "is_visible", present, "Whether the element is on screen, polling up to timeout seconds.");
    def_check(cls, "is_enabled", enabled, "Whether the element is enabled, polling up to timeout seconds.");
    def_check(cls, "is_present", present,
              "Whether the element is in the hierarchy, polling up to timeout seconds.");
    cls.def("is_gone", [](nb::handle_t<Mobile> self, nb::object target, nb::object timeout) {
        nb::object unreadable = nb::none();
        if (poll_absent(self, target, timeout, unreadable)) return true;
        if (!unreadable.is_none())
            log::warning("Could not tell whether '" + py::str(target) + "' is gone: " + unreadable_text(unreadable));
        return false;
    }, "target"_p, "timeout"_p = 0, "Whether the element has left the screen, polling up to timeout seconds.",
        nb::sig("def is_gone(self, target: str, timeout: float = 0) -> bool"));
    cls.def("is_checked", [](nb::handle_t<Mobile> self, nb::object target, nb::object timeout) -> nb::object {
        return self.attr("checkbox")(target).attr("is_checked")("timeout"_a = timeout);
    }, "target"_p, "timeout"_p = 0, "Whether the check box, radio button or switch is checked, polling up to "
       "timeout seconds.",
        nb::sig("def is_checked(self, target: str, timeout: float = 0) -> bool"));
    cls.def("has_text", [](nb::handle_t<Mobile> self, nb::object text, nb::object timeout) {
        return poll(timeout, [&] { return truthy(self.attr("find_text")(text)); });
    }, "text"_p, "timeout"_p = 0, "Whether some screen text contains the text, ignoring case, polling up to "
       "timeout seconds.",
        nb::sig("def has_text(self, text: str, timeout: float = 0) -> bool"));

    def_verification(cls, "verify_text", "text", exact_text_shown, "Exact text '{}' not found on screen.",
                     "Asserts that the exact text is on screen.");
    def_verification(cls, "verify_contains_text", "text", text_contained,
                     "Text containing '{}' not found on screen.",
                     "Asserts that some screen text contains the text, ignoring case.");
    def_verification(cls, "verify_element_present", "target", present, "Element '{}' is not present.",
                     "Asserts that the element is present.");
    cls.def("verify_element_not_present", [](nb::handle_t<Mobile> self, nb::object target,
                                             nb::object timeout) -> nb::object {
        nb::object unreadable = nb::none();
        if (poll_absent(self, target, timeout, unreadable)) return nb::borrow(self);
        nb::object text = unreadable.is_none()
                              ? py::pyformat("Verification failed: Element '{}' is present, but should not be.", target)
                              : py::to_str("Verification failed: Element '" + py::str(target) +
                                           "' was not shown absent: " + unreadable_text(unreadable) + ".");
        py::raise(nb::handle(PyExc_AssertionError)(text));
    }, "target"_p, "timeout"_p = 0, "Asserts that the element is not present.",
        nb::sig("def verify_element_not_present(self, target: str, timeout: float = 0) -> Mobile"));
}

}  // namespace orvanta::mobile
