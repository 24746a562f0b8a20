// orvanta.self_mend: self-healing locator chains. A LocatorChain names one element by a primary locator and
// fallbacks, tried in order on the test's driver; a match through a fallback is "healed" (logged as a warning
// and marked in the HealingResult). HealingRegistry keeps chains by name and records healed lookups.
//
// Selenium is optional when the module loads: without it, NoSuchElementException and WebDriverException both
// stand for Exception, so every ordinary error of a lookup counts as a miss. Module names are read at call time.
#include "common/binding.hpp"
#include "common/dataclass.hpp"
#include "common/pytext.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace orvanta;
using namespace orvanta::binding;

namespace {

using Chain = nb::handle;
using Registry = nb::handle;

// Each helper below reads its attributes through this handle when it runs rather than holding
// them. So a class, an exception or the logger that is later rebound on the module is what the
// next call sees.
inline constexpr py::Module this_module{"orvanta.self_mend"};

nb::object logger() { return this_module.attr("logger"); }

// Builds a HealingResult positionally, in the order its custom __init__ declares: element,
// used_locator, original_locator, healed, attempts. The C++ flag becomes a Python bool, so the
// frozen field holds True or False.
nb::object make_result(nb::handle element, nb::handle used, nb::handle original, bool healed, nb::handle attempts) {
    return this_module.attr("HealingResult")(element, used, original, nb::bool_(healed), attempts);
}

// ---------------------------------------------------------------- LocatorChain

void construct_chain(Chain self, nb::object primary, nb::args fallbacks, nb::object name) {
    // The variadic fallbacks arrive as the args tuple and are stored unchanged, so fallbacks is a
    // tuple even when it is empty. The name is stored without any check.
    set_field(self, "primary", primary);
    set_field(self, "fallbacks", fallbacks);
    set_field(self, "name", name);
}

// The primary comes first, then the fallbacks in the order given, packed into a new tuple on each
// access. For example, primary A with fallbacks B and C yields (A, B, C).
nb::object all_locators(Chain self) {
    nb::list locators;
    locators.append(self.attr("primary"));
    for (nb::handle locator : self.attr("fallbacks")) locators.append(locator);
    return nb::tuple(locators);
}

// The chain's name when it is set, else the text form of its primary locator; made anew for each use.
nb::object label(Chain self) {
    nb::object name = self.attr("name");
    // truthy() is used rather than a test for None, so an empty-string name also falls back to
    // str(primary).
    return truthy(name) ? name : nb::object(nb::str(self.attr("primary")));
}

nb::object find(Chain self, nb::object driver) {
    // Fetched once, so the loop and the "Tried" text use the same tuple. The count in the final
    // message reads the property again.
    nb::object locators = self.attr("all_locators");
    // Built anew on each call from the module's current attributes. Because it is a tuple,
    // matches() accepts an error of either listed type.
    nb::object misses = nb::make_tuple(this_module.attr("NoSuchElementException"), this_module.attr("WebDriverException"));
    nb::object primary = self.attr("primary");
    // Counts the misses so far, which is also the index of the locator being tried.
    size_t position = 0;
    for (nb::handle locator : locators) {
        nb::object element;
        try {
            // The locator is unpacked into positional arguments, so each locator must be iterable,
            // for example a (by, value) pair that becomes find_element(by, value).
            element = driver.attr("find_element")(*locator);
        } catch (nb::python_error& error) {
            // Only a miss moves on to the next locator. Any other error leaves at once, and the
            // later fallbacks are never tried.
            if (!error.matches(misses)) throw;
            ++position;
            continue;
        }
        // Worked example: the primary misses and the first fallback matches, so position is 1,
        // healed is true and attempts is 2. A hit on the primary gives position 0, not healed,
        // attempts 1.
        const bool healed = position > 0;
        nb::int_ attempt(position + 1);
        if (healed) {
            // The values are passed for the logger's %-style formatting, but label() is still
            // called even when the level is disabled.
            logger().attr("warning")("locator:healed name=%s primary=%s used=%s attempt=%d", label(self), primary,
                                     locator, attempt);
        } else {
            logger().attr("debug")("locator:found name=%s locator=%s", label(self), locator);
        }
        // used_locator is the locator that matched. original_locator is always the primary.
        return make_result(element, locator, primary, healed, attempt);
    }
    // Reached only when every locator missed. Each locator is turned into text with str and the
    // texts are joined with ", ".
    nb::object tried = nb::str(", ").attr("join")(py::import("builtins").attr("map")(
        py::import("builtins").attr("str"), locators));
    // For a chain named login with three locators, the message reads: All 3 locators failed for
    // 'login'. Tried: followed by the three texts.
    nb::object message = py::to_str("All {} locators failed for '{}'. Tried: {}")
                             .format(nb::len(nb::object(self.attr("all_locators"))), label(self), tried);
    py::raise(this_module.attr("OrvantaError")(message));
}

// Calls find through the attribute, so an override on a subclass is used. Only OrvantaError is
// caught, whatever raised it; driver errors that find lets through still propagate.
nb::object find_or_none(Chain self, nb::object driver) {
    try {
        return self.attr("find")(driver);
    } catch (nb::python_error& error) {
        if (!error.matches(this_module.attr("OrvantaError"))) throw;
    }
    // The empty outcome has no element and no used locator, is not healed, and reports attempts
    // equal to the number of locators, the same count find reached before raising.
    return make_result(nb::none(), nb::none(), self.attr("primary"), false,
                       nb::int_(nb::len(nb::object(self.attr("all_locators")))));
}

// Forwards to the class as it is bound on the module at call time. name is passed by keyword
// because it follows the variadic fallbacks.
nb::object make_chain(nb::object primary, nb::args fallbacks, nb::object name) {
    return this_module.attr("LocatorChain")(primary, *fallbacks, "name"_a = name);
}

// ---------------------------------------------------------------- HealingRegistry

void construct_registry(Registry self) {
    // Each instance gets its own new dict and list; this __init__ creates them itself instead of
    // relying on the dataclass default factories.
    set_field(self, "_chains", nb::dict());
    set_field(self, "_heal_log", nb::list());
}

// This is a dict assignment, so registering an existing name replaces its chain without warning,
// and the key need not match chain.name. The logged count reads all_locators, so the chain must
// provide that attribute.
void register_chain(Registry self, nb::object name, nb::object chain) {
    self.attr("_chains")[name] = chain;
    logger().attr("debug")("locator_registry:register name=%s count=%d", name,
                           nb::int_(nb::len(nb::object(chain.attr("all_locators")))));
}

// The registry key doubles as the chain's name. Registration goes through self.register, so the
// debug line is logged here too.
void register_simple(Registry self, nb::object name, nb::object primary, nb::args fallbacks) {
    nb::object chain = this_module.attr("LocatorChain")(primary, *fallbacks, "name"_a = name);
    self.attr("register")(name, chain);
}

nb::object get(Registry self, nb::object name) {
    nb::object chains = self.attr("_chains");
    // The explicit membership test lets the KeyError carry a readable message with the name's
    // repr.
    if (!py::contains(chains, name)) {
        py::raise(nb::handle(PyExc_KeyError)(py::to_str("No locator chain registered for {!r}").format(name)));
    }
    return chains[name];
}

// Uses find, not find_or_none. A KeyError for an unknown name, or an OrvantaError when every
// locator misses, propagates and nothing is logged. Only healed results are appended, oldest
// first.
nb::object registry_find(Registry self, nb::object name, nb::object driver) {
    nb::object result = self.attr("get")(name).attr("find")(driver);
    if (truthy(result.attr("healed"))) self.attr("_heal_log").attr("append")(result);
    return result;
}

nb::object registered_names(Registry self) {
    // sorted over a dict iterates its keys, so all registered names must be comparable with one
    // another. A new list is returned on each access.
    return py::import("builtins").attr("sorted")(self.attr("_chains"));
}

// Selenium's two lookup errors, or Exception for both when Selenium cannot be imported.
void bind_selenium(nb::module_& m) {
    // ModuleNotFoundError is a subclass of ImportError, so a missing package takes the fallback.
    // Any other import error, or a missing attribute after a successful import, propagates and
    // stops the module from loading.
    try {
        nb::module_ exceptions = py::import("selenium.common.exceptions");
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

// ---------------------------------------------------------------- the classes

nb::dict options(std::initializer_list<std::pair<const char*, bool>> values) {
    nb::dict result;
    // Each C++ bool becomes a Python bool under its option name, for example {"frozen": True}.
    for (const auto& [name, value] : values) result[name] = value;
    return result;
}

void add_result(nb::module_& m) {
    // frozen and slots make results immutable with a fixed set of attributes. init is false
    // because the __init__ below replaces the generated one, and since frozen instances reject
    // plain attribute assignment, each field is set through dataclass::init_field.
    nb::object cls = dataclass::make(m, "HealingResult", "Outcome of a locator healing attempt.",
                                     {{"element", "Any"},
                                      {"used_locator", "Locator | None"},
                                      {"original_locator", "Locator"},
                                      {"healed", "bool"},
                                      {"attempts", "int"}},
                                     options({{"frozen", true}, {"slots", true}, {"init", false}}));
    dataclass::method(cls, "__init__", [](nb::handle self, nb::handle element, nb::handle used_locator,
                                          nb::handle original_locator, nb::handle healed, nb::handle attempts) {
        dataclass::init_field(self, "element", element);
        dataclass::init_field(self, "used_locator", used_locator);
        dataclass::init_field(self, "original_locator", original_locator);
        dataclass::init_field(self, "healed", healed);
        dataclass::init_field(self, "attempts", attempts);
    }, "element"_p, "used_locator"_p, "original_locator"_p, "healed"_p, "attempts"_p,
       nb::sig("def __init__(self, element: typing.Any, used_locator: Locator | None, original_locator: Locator, "
               "healed: bool, attempts: int) -> None"));
}

void add_chain(nb::module_& m) {
    // The empty-tuple and None defaults only describe the fields; construct_chain sets all three
    // fields on every construction.
    nb::object empty = nb::tuple();
    nb::object cls = dataclass::make(m, "LocatorChain", "An ordered list of fallback locators for a single UI element.",
                                     {{"primary", "Locator"},
                                      {"fallbacks", "tuple[Locator, ...]", empty.ptr()},
                                      {"name", "str | None", Py_None}},
                                     options({{"init", false}}));
    // fallbacks binds as *args, which makes name keyword-only: LocatorChain(a, b, "x") treats "x"
    // as a second fallback.
    dataclass::method(cls, "__init__", &construct_chain, "primary"_p, "fallbacks"_a, "name"_p = nb::none(),
                      nb::sig("def __init__(self, primary: Locator, *fallbacks: Locator, name: str | None = None) "
                              "-> None"));
    dataclass::property(cls, "all_locators", &all_locators, "All locators in priority order.");
    dataclass::method(cls, "find", &find, "driver"_p, nb::sig("def find(self, driver: typing.Any) -> HealingResult"),
                      "Try each locator in order and return the first match.");
    dataclass::method(cls, "find_or_none", &find_or_none, "driver"_p,
                      nb::sig("def find_or_none(self, driver: typing.Any) -> HealingResult"),
                      "Like find() but returns None element instead of raising.");
}

void add_registry(nb::module_& m) {
    nb::dict factory_dict, factory_list;
    factory_dict["default_factory"] = py::import("builtins").attr("dict");
    factory_dict["init"] = false;
    factory_list["default_factory"] = py::import("builtins").attr("list");
    factory_list["init"] = false;
    // Both fields use default factories with init disabled; construct_registry creates the
    // containers itself.
    nb::object chains = dataclass::field(factory_dict), heal_log = dataclass::field(factory_list);
    nb::object cls = dataclass::make(m, "HealingRegistry", "Central registry for named locator chains.",
                                     {{"_chains", "dict[str, LocatorChain]", chains.ptr()},
                                      {"_heal_log", "list[HealingResult]", heal_log.ptr()}},
                                     options({{"init", false}}));
    dataclass::method(cls, "__init__", &construct_registry, nb::sig("def __init__(self) -> None"));
    dataclass::method(cls, "register", &register_chain, "name"_p, "chain"_p,
                      nb::sig("def register(self, name: str, chain: LocatorChain) -> None"));
    dataclass::method(cls, "register_simple", &register_simple, "name"_p, "primary"_p, "fallbacks"_a,
                      nb::sig("def register_simple(self, name: str, primary: Locator, *fallbacks: Locator) -> None"));
    dataclass::method(cls, "get", &get, "name"_p, nb::sig("def get(self, name: str) -> LocatorChain"));
    dataclass::method(cls, "find", &registry_find, "name"_p, "driver"_p,
                      nb::sig("def find(self, name: str, driver: typing.Any) -> HealingResult"));
    dataclass::property(cls, "registered_names", &registered_names, "The registered names, sorted.");
    // Counts healed lookups only, because registry_find appends nothing else to the log.
    dataclass::property(cls, "heal_count", [](Registry self) { return nb::len(nb::object(self.attr("_heal_log"))); },
                        "How many lookups through this registry were healed.");
    dataclass::property(cls, "heal_log", [](Registry self) { return new_list(self.attr("_heal_log")); },
                        "The healed results, oldest first (a copy).");
}

}  // namespace

// Locator, OrvantaError, the two lookup errors and the logger are bound before the classes. The
// functions above read them through the module on every call, so removing any of them breaks the
// next lookup.
NB_MODULE(self_mend, m) {
    m.doc() = "Self-healing locator chains: ordered fallback locators for one UI element.";
    m.attr("Locator") = py::import("orvanta.waits").attr("Locator");
    m.attr("OrvantaError") = py::import("orvanta.errors").attr("OrvantaError");
    bind_selenium(m);
    m.attr("logger") = py::import("logging").attr("getLogger")("orvanta.self_mend");

    add_result(m);
    add_chain(m);
    add_registry(m);
    m.def("chain", &make_chain, "primary"_p, "fallbacks"_a, "name"_p = nb::none(),
          "Shorthand factory for creating a LocatorChain.",
          nb::sig("def chain(primary: Locator, *fallbacks: Locator, name: str | None = None) -> LocatorChain"));
    // The aliases bind the same class objects, so instances made under either name are of one
    // type.
    m.attr("SelfHealingLocator") = m.attr("LocatorChain");
    m.attr("LocatorHealer") = m.attr("HealingRegistry");
}
