// orvanta.api.mobile: what every binding file of the module shares.
//
// The bound classes keep no native state: every field lives in the instance dictionary (nb::dynamic_attr),
// so fields are plain Python attributes that callers read, replace and monkeypatch, Python subclasses work,
// and reference cycles through them stay visible to the garbage collector.
#pragma once
#include <nanobind/nanobind.h>

#include "common/binding.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace orvanta::mobile {

namespace nb = nanobind;

// field / set_field, truthy, is_ordinary, try_finally and the "name"_p parameters of every module.
using namespace orvanta::binding;

struct Mobile {};
struct SignatureAPI {};
struct RelationalAPI {};
struct DropdownAPI {};
struct ToggleAPI {};
struct ElementAPI {};

// The module's classes, made in the module's order, handed to each area's bind function.
struct Classes {
    nb::module_& module;
    nb::class_<SignatureAPI>& signature;
    nb::class_<RelationalAPI>& relational;
    nb::class_<DropdownAPI>& dropdown;
    nb::class_<ToggleAPI>& toggle;
    nb::class_<ElementAPI>& element;
    nb::class_<Mobile>& mobile;
};

// The nb::sig text of `method`: "def <method><rest>", where rest is the parameter list and the result, as in
// "(self, target: str, timeout: float = 0) -> bool". For helpers that bind several methods of one shape.
inline std::string signature(const char* method, const char* rest) { return std::string("def ") + method + rest; }

// A command record class of orvanta.commands.core, looked up at every call so tests can replace it.
nb::object record_class(const char* name);

// Builds record `name` from the given arguments and appends it to `context` with its add_command.
template <typename... Args>
void enqueue(nb::handle context, const char* name, Args&&... args) {
    nb::object record = record_class(name)(std::forward<Args>(args)...);
    context.attr("add_command")(record);
}

// The Mobile's queue (`_context`) and device engine (`_executor.adb`), read at every call.
nb::object context_of(nb::handle mobile);
nb::object engine_of(nb::handle mobile);

// Runs the Mobile's queue through its own (possibly overridden) `execute`.
void flush(nb::handle mobile);

// The polling loop of the checks, on this module's own `time` and `sleep` (looked up in orvanta.api.mobile
// at every call, so a test that replaces them there changes the loop): the wall-clock start is read once; `attempt` runs, and a success returns
// true at once; after a miss the loop ends with false when the elapsed time is >= timeout (compared as
// Python compares, so any number works), else it sleeps 0.5 s, runs `after_pause` (when given) and tries
// again. A timeout of 0 or less makes exactly one attempt.
bool poll(nb::handle timeout, const std::function<bool()>& attempt,
          const std::function<void()>& after_pause = {});

}  // namespace orvanta::mobile
