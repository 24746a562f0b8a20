// The conditions that orvanta.waits makes itself. Each looks at the driver once per evaluation and lets no
// ordinary error out: an error counts as "not yet". all_gone is the exception: there only "no such element" and
// "stale element" count as that locator being gone, and any other error (a dead session, a rejected locator)
// ends the wait as it does in for_invisibility, so a broken driver is never reported as "all gone". Interrupts
// and exit requests pass.
#include <utility>

#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "waits.hpp"

namespace orvanta::waits {

using namespace nb::literals;
using binding::is_ordinary;
using binding::truthy;

namespace {

template <typename Body>
nb::object condition(const char* name, Body&& body) {
    return nb::cpp_function(std::forward<Body>(body), "driver"_a.none(), nb::name(name),
                            nb::sig("def condition(driver: typing.Any) -> typing.Any"));
}

// Runs `body`; an ordinary Python error gives False instead.
template <typename Body>
nb::object false_on_error(Body&& body) {
    try {
        return body();
    } catch (nb::python_error& error) {
        if (!is_ordinary(error)) throw;
        return nb::bool_(false);
    }
}

// True when `error` says the element is not there: Selenium's NoSuchElementException or
// StaleElementReferenceException. Without Selenium nothing is.
bool element_is_absent(nb::python_error& error) {
    nb::object exceptions;
    try {
        exceptions = py::import("selenium.common.exceptions");
    } catch (nb::python_error& missing) {
        if (!missing.matches(PyExc_ImportError)) throw;
        return false;
    }
    return error.matches(exceptions.attr("NoSuchElementException")) ||
           error.matches(exceptions.attr("StaleElementReferenceException"));
}

// Selenium's visibility_of_element_located / invisibility_of_element_located on `locator`, evaluated now.
nb::object expected(const char* name, nb::handle locator, nb::handle driver) {
    return this_module.attr("ec").attr(name)(locator)(driver);
}

}  // namespace

nb::object exact_match(nb::object locator, nb::object text) {
    return condition("_exact_match", [locator, text](nb::handle driver) {
        return false_on_error([&]() -> nb::object {
            nb::object element = driver.attr("find_element")(*locator);
            if (element.attr("text").equal(text)) return element;
            return nb::bool_(false);
        });
    });
}

nb::object all_visible(nb::list locators) {
    return condition("_all_visible", [locators](nb::handle driver) {
        return false_on_error([&]() -> nb::object {
            nb::list elements;
            bool every = true;
            for (nb::handle locator : locators) {
                nb::object element = expected("visibility_of_element_located", locator, driver);
                every = truthy(element) && every;
                elements.append(element);
            }
            if (every) return elements;
            return nb::bool_(false);
        });
    });
}

nb::object all_gone(nb::list locators) {
    return condition("_all_gone", [locators](nb::handle driver) -> nb::object {
        for (nb::handle locator : locators) {
            try {
                if (!truthy(expected("invisibility_of_element_located", locator, driver))) return nb::bool_(false);
            } catch (nb::python_error& error) {
                if (!element_is_absent(error)) throw;
            }
        }
        return nb::bool_(true);
    });
}

nb::object any_visible(nb::list locators) {
    return condition("_any_visible", [locators](nb::handle driver) -> nb::object {
        for (nb::handle locator : locators) {
            try {
                nb::object element = expected("visibility_of_element_located", locator, driver);
                if (truthy(element)) return element;
            } catch (nb::python_error& error) {
                if (!is_ordinary(error)) throw;
            }
        }
        return nb::bool_(false);
    });
}

nb::object context_contains(nb::object substring) {
    return condition("_cond", [substring](nb::handle driver) {
        return false_on_error([&]() -> nb::object {
            nb::object contexts = driver.attr("contexts");
            for (nb::handle name : contexts) {
                if (py::contains(name, substring)) return nb::borrow(name);
            }
            return nb::bool_(false);
        });
    });
}

nb::object activity_contains(nb::object partial_name) {
    return condition("_cond", [partial_name](nb::handle driver) {
        return false_on_error([&]() -> nb::object {
            // A driver without the attribute, or one that reports None or nothing, reads as the empty text,
            // which is false: the wait goes on whatever partial_name is.
            nb::object activity = nb::none();
            try {
                activity = driver.attr("current_activity");
            } catch (nb::python_error& error) {
                if (!error.matches(PyExc_AttributeError)) throw;
            }
            if (!truthy(activity)) activity = py::to_str("");
            if (py::contains(activity, partial_name)) return activity;
            return nb::bool_(false);
        });
    });
}

nb::object toast_contains(nb::object text_substring) {
    return condition("_toast_contains", [text_substring](nb::handle driver) -> nb::object {
        nb::object toasts;
        try {
            toasts = driver.attr("find_elements")("xpath", "//android.widget.Toast");
        } catch (nb::python_error& error) {
            if (!is_ordinary(error)) throw;
            return nb::bool_(false);
        }
        return false_on_error([&]() -> nb::object {
            for (nb::handle toast : toasts) {
                nb::list candidates;
                try {
                    nb::object text = toast.attr("text");
                    if (!text.is_none()) candidates.append(nb::str(text));
                } catch (nb::python_error& error) {
                    if (!is_ordinary(error)) throw;
                }
                for (const char* attribute : {"text", "name", "label", "content-desc"}) {
                    try {
                        nb::object value = toast.attr("get_attribute")(attribute);
                        if (!value.is_none()) candidates.append(nb::str(value));
                    } catch (nb::python_error& error) {
                        if (!is_ordinary(error)) throw;
                    }
                }
                for (nb::handle candidate : candidates) {
                    if (py::contains(candidate, text_substring)) return nb::borrow(toast);
                }
            }
            return nb::bool_(false);
        });
    });
}

}  // namespace orvanta::waits
