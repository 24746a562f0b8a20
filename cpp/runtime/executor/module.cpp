// orvanta.runtime.executor: RuntimeExecutor, which runs FlowContext queues on one device through the engine.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "runtime/executor/executor.hpp"

namespace nb = nanobind;
using namespace orvanta::binding;
using orvanta::executor::RuntimeExecutor;
namespace ex = orvanta::executor;

// Each method is bound as a plain function that takes self. execute reaches start_session,
// stop_session and generate_flow_file through self's attributes, so the names bound here are the
// ones it calls.
NB_MODULE(executor, m) {
    m.doc() = "Runs command queues on the device engine inside device sessions.";

    // dynamic_attr is needed because construct keeps config, adb and the other fields in the
    // instance __dict__. __init__ is bound to construct, which builds the native struct holding
    // the run lock before it sets those fields.
    nb::class_<RuntimeExecutor>(m, "RuntimeExecutor", nb::dynamic_attr(),
                                "Executes generated runtime flows by passing them to a hidden engine.")
        .def("__init__", &ex::construct, nb::sig("def __init__(self) -> None"))
        .def("start_session", &ex::start_session, nb::sig("def start_session(self) -> None"),
             "Initializes a long-lived session (used for Interactive or complex tests).")
        .def("stop_session", &ex::stop_session, nb::sig("def stop_session(self) -> None"),
             "Finalizes a session and pulls recordings.")
        .def("cleanup_all", &ex::cleanup_all, nb::sig("def cleanup_all(self) -> None"))
        .def("purge_old_recordings", &ex::purge_old_recordings, nb::sig("def purge_old_recordings(self) -> None"))
        .def("generate_flow_file", &ex::generate_flow_file, "context"_p,
             nb::sig("def generate_flow_file(self, context: orvanta.runtime.queue.FlowContext) -> str"))
        .def("execute", &ex::execute, "context"_p,
             nb::sig("def execute(self, context: orvanta.runtime.queue.FlowContext) -> None"),
             "Executes current command queue.");
}
