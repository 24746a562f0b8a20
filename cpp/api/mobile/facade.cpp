// The Mobile object itself (its queue, executor and signature builder), running the queue, reading the
// configuration, and the signature builder.
#include <new>

#include "bindings.hpp"
#include "common/pytext.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

// Both constructors placement-new the field-less native struct and mark the instance ready, so
// nanobind treats it as constructed, before any field is set in the instance dictionary.
void bind_facade(Classes& classes) {
    classes.signature
        .def("__init__", [](nb::pointer_and_handle<SignatureAPI> self, nb::object context) {
            new (self.p) SignatureAPI();
            nb::inst_mark_ready(self.h);
            set_field(self.h, "_context", context);
            // The target starts as None, so draw without a prior on queues a record whose target
            // is None.
            set_field(self.h, "_target", nb::none());
        }, "context"_p,
        nb::sig("def __init__(self, context: orvanta.runtime.queue.FlowContext) -> None"))
        .def("on", [](nb::handle_t<SignatureAPI> self, nb::object target) -> nb::object {
            // on returns the same object so calls chain; draw reads _target only when called, so a
            // later on affects only later draws.
            set_field(self, "_target", target);
            return nb::borrow(self);
        }, "target"_p, "Targets a specific element or area for the signature.",
        nb::sig("def on(self, target: str) -> SignatureAPI"))
        .def("draw", [](nb::handle_t<SignatureAPI> self) -> nb::object {
            // The record gets its target by keyword and waits in the queue until the queue runs.
            enqueue(self.attr("_context"), "DrawSignatureCommand", "target"_a = self.attr("_target"));
            return nb::borrow(self);
        }, "Draws a realistic signature pattern.",
        nb::sig("def draw(self) -> SignatureAPI"));

    classes.mobile
        .def("__init__", [](nb::pointer_and_handle<Mobile> self) {
            new (self.p) Mobile();
            nb::inst_mark_ready(self.h);
            // Collaborators are looked up now, from their modules, so tests can replace them.
            nb::object context = py::import("orvanta.runtime.queue").attr("FlowContext")();
            set_field(self.h, "_context", context);
            set_field(self.h, "_executor", py::import("orvanta.runtime.executor").attr("RuntimeExecutor")());
            // The SignatureAPI shares this FlowContext, so its draw records land in the Mobile's
            // queue in call order with the other actions.
            set_field(self.h, "signature", nb::type<SignatureAPI>()(context));
        },
        nb::sig("def __init__(self) -> None"))
        .def("execute", [](nb::handle_t<Mobile> self) {
            // flush reaches this by attribute lookup, so an override of execute is what every
            // flushing query runs.
            self.attr("_executor").attr("execute")(context_of(self));
        }, "Forces the execution of the command queue.",
        nb::sig("def execute(self) -> None"))
        .def("get_config", [](nb::handle_t<Mobile>, nb::object key, nb::object default_value) -> nb::object {
            // The configuration is loaded again on each call; a None key returns all values and
            // ignores the default.
            nb::object config = py::import("orvanta.config.models").attr("load_config")();
            if (key.is_none()) return config.attr("get_all_config_values")();
            return config.attr("get_config_value")(key, "default"_a = default_value);
        }, "key"_p = nb::none(), "default"_p = nb::none(),
           "Reads configuration values from orvanta.yaml and environment settings.",
        nb::sig("def get_config(self, key: str | None = None, default: typing.Any = None) -> typing.Any"))
        .def("get_config_value", [](nb::handle_t<Mobile> self, nb::object key, nb::object default_value) {
            // Calls get_config through the object, so an override there changes this too, and an
            // explicit None key returns all values.
            return self.attr("get_config")(key, "default"_a = default_value);
        }, "key"_p, "default"_p = nb::none(),
           "Reads a specific configuration value from orvanta.yaml or environment settings.",
        nb::sig("def get_config_value(self, key: str, default: typing.Any = None) -> typing.Any"));
}

}  // namespace orvanta::mobile
