// orvanta.self_mend: self-healing locator chains. A LocatorChain names one element by a primary locator and
// fallbacks, tried in order on the test's driver; a match through a fallback is "healed" (logged as a warning
// and marked in the HealingResult). HealingRegistry keeps chains by name and records healed lookups.
//
// Selenium is optional when the module loads: without it, NoSuchElementException and WebDriverException both
// stand for Exception, so every ordinary error of a lookup counts as a miss. Module names are read at call time.
#include "common/binding.hpp"
#include "common/pytext.hpp"
#include "common/raise.hpp"
#include "common/record.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

struct LocatorChain {};
struct HealingRegistry {};

using Chain = nb::handle_t<LocatorChain>;
using Registry = nb::handle_t<HealingRegistry>;

const records::FieldNames result_fields{"element", "used_locator", "original_locator", "healed", "attempts"};
const records::FieldNames chain_fields{"primary", "fallbacks", "name"};
const records::FieldNames registry_fields{"_chains", "_heal_log"};

nb::object module_attr(const char* name) { return nb::module_::import_("orvanta.self_mend").attr(name); }

nb::object logger() { return module_attr("logger"); }

nb::object make_result(nb::handle element, nb::handle used, nb::handle original, bool healed, nb::handle attempts) {
    return module_attr("HealingResult")(element, used, original, nb::bool_(healed), attempts);
}

// ---------------------------------------------------------------- LocatorChain

void construct_chain(nb::pointer_and_handle<LocatorChain> self, nb::object primary, nb::args fallbacks,
                     nb::object name) {
    new (self.p) LocatorChain();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "primary", primary);
    set_field(self.h, "fallbacks", fallbacks);
    set_field(self.h, "name", name);
}

nb::object all_locators(Chain self) {
    nb::list locators;
    locators.append(self.attr("primary"));
    for (nb::handle locator : self.attr("fallbacks")) locators.append(locator);
    return nb::tuple(locators);
}

// The chain's name when it is set, else the text form of its primary locator; made anew for each use.
nb::object label(Chain self) {
    nb::object name = self.attr("name");
    return truthy(name) ? name : nb::object(nb::str(self.attr("primary")));
}

nb::object find(Chain self, nb::object driver) {
    nb::object locators = self.attr("all_locators");
    nb::object misses = nb::make_tuple(module_attr("NoSuchElementException"), module_attr("WebDriverException"));
    nb::object primary = self.attr("primary");
    size_t position = 0;
    for (nb::handle locator : locators) {
        nb::object element;
        try {
            element = driver.attr("find_element")(*locator);
        } catch (nb::python_error& error) {
            if (!error.matches(misses)) throw;
            ++position;
            continue;
        }
        const bool healed = position > 0;
        nb::int_ attempt(position + 1);
        if (healed) {
            logger().attr("warning")("locator:healed name=%s primary=%s used=%s attempt=%d", label(self), primary,
                                     locator, attempt);
        } else {
            logger().attr("debug")("locator:found name=%s locator=%s", label(self), locator);
        }
        return make_result(element, locator, primary, healed, attempt);
    }
    nb::object tried = nb::str(", ").attr("join")(nb::module_::import_("builtins").attr("map")(
        nb::module_::import_("builtins").attr("str"), locators));
    nb::object message = py::to_str("All {} locators failed for '{}'. Tried: {}")
                             .format(nb::len(nb::object(self.attr("all_locators"))), label(self), tried);
    errors::raise(module_attr("OrvantaError"), message);
}

nb::object find_or_none(Chain self, nb::object driver) {
    try {
        return self.attr("find")(driver);
    } catch (nb::python_error& error) {
        if (!error.matches(module_attr("OrvantaError"))) throw;
    }
    return make_result(nb::none(), nb::none(), self.attr("primary"), false,
                       nb::int_(nb::len(nb::object(self.attr("all_locators")))));
}

nb::object make_chain(nb::object primary, nb::args fallbacks, nb::object name) {
    return module_attr("LocatorChain")(primary, *fallbacks, "name"_a = name);
}

// ---------------------------------------------------------------- HealingRegistry

void construct_registry(nb::pointer_and_handle<HealingRegistry> self) {
    new (self.p) HealingRegistry();
    nb::inst_mark_ready(self.h);
    set_field(self.h, "_chains", nb::dict());
    set_field(self.h, "_heal_log", nb::list());
}

void register_chain(Registry self, nb::object name, nb::object chain) {
    self.attr("_chains")[name] = chain;
    logger().attr("debug")("locator_registry:register name=%s count=%d", name,
                           nb::int_(nb::len(nb::object(chain.attr("all_locators")))));
}

void register_simple(Registry self, nb::object name, nb::object primary, nb::args fallbacks) {
    nb::object chain = module_attr("LocatorChain")(primary, *fallbacks, "name"_a = name);
    self.attr("register")(name, chain);
}

nb::object get(Registry self, nb::object name) {
    nb::object chains = self.attr("_chains");
    int found = PySequence_Contains(chains.ptr(), name.ptr());
    if (found < 0) throw nb::python_error();
    if (!found) {
        errors::raise(nb::handle(PyExc_KeyError), py::to_str("No locator chain registered for {!r}").format(name));
    }
    return chains[name];
}

nb::object registry_find(Registry self, nb::object name, nb::object driver) {
    nb::object result = self.attr("get")(name).attr("find")(driver);
    if (truthy(result.attr("healed"))) self.attr("_heal_log").attr("append")(result);
    return result;
}

nb::object registered_names(Registry self) {
    return nb::module_::import_("builtins").attr("sorted")(self.attr("_chains"));
}

// ---------------------------------------------------------------- the result record

void construct_result(nb::handle self, nb::object element, nb::object used_locator, nb::object original_locator,
                      nb::object healed, nb::object attempts) {
    records::set_fields(self, result_fields, {element, used_locator, original_locator, healed, attempts});
}

// Selenium's two lookup errors, or Exception for both when Selenium cannot be imported.
void bind_selenium(nb::module_& m) {
    try {
        nb::module_ exceptions = nb::module_::import_("selenium.common.exceptions");
        nb::object missing = exceptions.attr("NoSuchElementException");
        nb::object failed = exceptions.attr("WebDriverException");
        m.attr("NoSuchElementException") = missing;
        m.attr("WebDriverException") = failed;
    } catch (nb::python_error& error) {
        if (!error.matches(PyExc_ImportError)) throw;
        m.attr("NoSuchElementException") = nb::handle(PyExc_Exception);
        m.attr("WebDriverException") = nb::handle(PyExc_Exception);
    }
}

}  // namespace

NB_MODULE(self_mend, m) {
    m.doc() = "Self-healing locator chains: ordered fallback locators for one UI element.";
    m.attr("Locator") = nb::module_::import_("orvanta.waits").attr("Locator");
    m.attr("OrvantaError") = nb::module_::import_("orvanta.errors").attr("OrvantaError");
    bind_selenium(m);
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("orvanta.self_mend");

    m.attr("HealingResult") = records::make_frozen_record(
        m, "HealingResult", "Outcome of a locator healing attempt.", result_fields,
        nb::cpp_function(&construct_result, nb::is_method(), nb::name("__init__"), "element"_p, "used_locator"_p,
                         "original_locator"_p, "healed"_p, "attempts"_p,
                         nb::sig("def __init__(self, element: object, used_locator: Locator | None, "
                                 "original_locator: Locator, healed: bool, attempts: int) -> None")));

    nb::class_<LocatorChain> chain(m, "LocatorChain", nb::dynamic_attr(),
                                   "An ordered list of fallback locators for a single UI element.");
    chain.def("__init__", &construct_chain, "primary"_p, "fallbacks"_a, "name"_p = nb::none(),
              nb::sig("def __init__(self, primary: Locator, *fallbacks: Locator, name: str | None = None) -> None"))
        .def_prop_ro("all_locators", &all_locators, nb::for_getter(nb::sig("def all_locators(self) -> tuple[Locator, ...]")),
                     nb::for_getter("All locators in priority order."))
        .def("find", &find, "driver"_p, "Try each locator in order and return the first match.",
             nb::sig("def find(self, driver: object) -> HealingResult"))
        .def("find_or_none", &find_or_none, "driver"_p, "Like find() but returns None element instead of raising.",
             nb::sig("def find_or_none(self, driver: object) -> HealingResult"))
        .def("__eq__", [](Chain self, nb::handle other) { return records::fields_equal(self, other, chain_fields); },
             "other"_p, nb::sig("def __eq__(self, other: object, /) -> bool"))
        .def("__repr__", [](Chain self) { return records::fields_repr(self, chain_fields); },
             nb::sig("def __repr__(self, /) -> str"));
    chain.attr("__hash__") = nb::none();

    nb::class_<HealingRegistry> registry(m, "HealingRegistry", nb::dynamic_attr(),
                                         "Central registry for named locator chains.");
    registry.def("__init__", &construct_registry, nb::sig("def __init__(self) -> None"))
        .def("register", &register_chain, "name"_p, "chain"_p,
             nb::sig("def register(self, name: str, chain: LocatorChain) -> None"))
        .def("register_simple", &register_simple, "name"_p, "primary"_p, "fallbacks"_a,
             nb::sig("def register_simple(self, name: str, primary: Locator, *fallbacks: Locator) -> None"))
        .def("get", &get, "name"_p, nb::sig("def get(self, name: str) -> LocatorChain"))
        .def("find", &registry_find, "name"_p, "driver"_p,
             nb::sig("def find(self, name: str, driver: object) -> HealingResult"))
        .def_prop_ro("registered_names", &registered_names,
                     nb::for_getter(nb::sig("def registered_names(self) -> list[str]")))
        .def_prop_ro("heal_count", [](Registry self) { return nb::len(nb::object(self.attr("_heal_log"))); },
                     nb::for_getter(nb::sig("def heal_count(self) -> int")))
        .def_prop_ro("heal_log", [](Registry self) { return new_list(self.attr("_heal_log")); },
                     nb::for_getter(nb::sig("def heal_log(self) -> list[HealingResult]")))
        .def("__eq__", [](Registry self, nb::handle other) {
            return records::fields_equal(self, other, registry_fields);
        }, "other"_p, nb::sig("def __eq__(self, other: object, /) -> bool"))
        .def("__repr__", [](Registry self) { return records::fields_repr(self, registry_fields); },
             nb::sig("def __repr__(self, /) -> str"));
    registry.attr("__hash__") = nb::none();

    m.def("chain", &make_chain, "primary"_p, "fallbacks"_a, "name"_p = nb::none(),
          "Shorthand factory for creating a LocatorChain.",
          nb::sig("def chain(primary: Locator, *fallbacks: Locator, name: str | None = None) -> LocatorChain"));
    m.attr("SelfHealingLocator") = chain;
    m.attr("LocatorHealer") = registry;
}
