// The Mobile object itself (its queue, executor and signature builder), running the queue, reading the
// configuration, and the signature builder.
#include <new>

#include "bindings.hpp"

namespace orvanta::mobile {

using namespace nb::literals;

void bind_facade(Classes& classes) {
    classes.signature
        .def("__init__", [](nb::pointer_and_handle<SignatureAPI> self, nb::object context) {
            nb::setattr(self.h, "_context", context);
            nb::setattr(self.h, "_target", nb::none());
            new (self.p) SignatureAPI();
        }, "context"_p)
        .def("on", [](nb::handle_t<SignatureAPI> self, nb::object target) -> nb::object {
            nb::setattr(self, "_target", target);
            return nb::borrow(self);
        }, "target"_p, "Targets a specific element or area for the signature.")
        .def("draw", [](nb::handle_t<SignatureAPI> self) -> nb::object {
            enqueue(self.attr("_context"), "DrawSignatureCommand", "target"_a = self.attr("_target"));
            return nb::borrow(self);
        }, "Draws a realistic signature pattern.");

    classes.mobile
        .def("__init__", [](nb::pointer_and_handle<Mobile> self) {
            // Collaborators are looked up now, from their modules, so tests can replace them.
            nb::object context = nb::module_::import_("orvanta.runtime.queue").attr("FlowContext")();
            nb::setattr(self.h, "_context", context);
            nb::object executor_class = nb::module_::import_("orvanta.runtime.executor").attr("RuntimeExecutor");
            nb::setattr(self.h, "_executor", executor_class());
            nb::setattr(self.h, "signature", nb::type<SignatureAPI>()(context));
            new (self.p) Mobile();
        })
        .def("execute", [](nb::handle_t<Mobile> self) {
            self.attr("_executor").attr("execute")(context_of(self));
        }, "Forces the execution of the command queue.")
        .def("get_config", [](nb::handle_t<Mobile>, nb::object key, nb::object default_value) -> nb::object {
            nb::object config = nb::module_::import_("orvanta.config.models").attr("load_config")();
            if (key.is_none()) return config.attr("get_all_config_values")();
            return config.attr("get_config_value")(key, "default"_a = default_value);
        }, "key"_p = nb::none(), "default"_p = nb::none(),
           "Reads configuration values from orvanta.yaml and environment settings.")
        .def("get_config_value", [](nb::handle_t<Mobile> self, nb::object key, nb::object default_value) {
            return self.attr("get_config")(key, "default"_a = default_value);
        }, "key"_p, "default"_p = nb::none(),
           "Reads a specific configuration value from orvanta.yaml or environment settings.");
}

}  // namespace orvanta::mobile
