// orvanta.runtime.intent_mapper: IntentMapper, which turns command records into the JSON steps of the
// Android test-agent server.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "runtime/intent_mapper/mapper.hpp"

namespace nb = nanobind;
using namespace orvanta::binding;
namespace intent = orvanta::intent;

namespace {

// No state: translations depend on their argument and, for taps, on the environment at the call.
struct IntentMapper {};

}  // namespace

NB_MODULE(intent_mapper, m) {
    m.doc() = "Translates command records into Android Agent test steps.";

    nb::class_<IntentMapper>(m, "IntentMapper", nb::dynamic_attr(),
                             "Maps framework commands to Android Agent JSON steps.")
        .def(nb::init<>(), nb::sig("def __init__(self) -> None"))
        .def("translate_flow", &intent::translate_flow, "context"_p,
             nb::sig("def translate_flow(self, context: orvanta.runtime.queue.FlowContext) "
                     "-> list[dict[str, typing.Any]]"),
             "The steps of every queued command, in queue order.")
        .def("translate", &intent::translate, "command"_p,
             nb::sig("def translate(self, command: orvanta.commands.core.Command) "
                     "-> dict[str, typing.Any] | list[dict[str, typing.Any]] | None"),
             "The step or steps of one command, or None when it has no translation.")
        .def("_translate_known_resource_tap", &intent::known_resource_tap, "target"_p,
             nb::sig("def _translate_known_resource_tap(self, target: str) -> dict[str, typing.Any] | None"))
        .def("_translate_known_resource_verify", &intent::known_resource_verify, "target"_p,
             nb::sig("def _translate_known_resource_verify(self, target: str) -> dict[str, typing.Any] | None"));
}
