// orvanta.runtime.executor: RuntimeExecutor, which runs FlowContext queues on one device through the engine.
#include <nanobind/nanobind.h>

#include "runtime/executor/executor.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using orvanta::executor::RuntimeExecutor;
namespace ex = orvanta::executor;

NB_MODULE(executor, m) {
    m.doc() = "Runs command queues on the device engine inside device sessions.";

    nb::class_<RuntimeExecutor>(m, "RuntimeExecutor", nb::dynamic_attr(),
                                "Executes generated runtime flows by passing them to a hidden engine.")
        .def("__init__",
             [](RuntimeExecutor* self) {
                 new (self) RuntimeExecutor();
                 ex::construct(*self);
             })
        .def_rw("config", &RuntimeExecutor::config)
        .def_rw("output_dir", &RuntimeExecutor::output_dir)
        .def_rw("screenshot_dir", &RuntimeExecutor::screenshot_dir)
        .def_rw("recording_dir", &RuntimeExecutor::recording_dir)
        .def_rw("temp_dir", &RuntimeExecutor::temp_dir)
        .def_rw("translator", &RuntimeExecutor::translator)
        .def_rw("adb", &RuntimeExecutor::adb)
        .def_rw("_session_active", &RuntimeExecutor::session_active)
        .def_rw("_current_session_name", &RuntimeExecutor::current_session_name)
        .def("start_session", &ex::start_session,
             "Initializes a long-lived session (used for Interactive or complex tests).")
        .def("stop_session", &ex::stop_session, "Finalizes a session and pulls recordings.")
        .def("cleanup_all", &ex::cleanup_all)
        .def("purge_old_recordings", &ex::purge_old_recordings)
        .def("generate_flow_file", &ex::generate_flow_file, "context"_a)
        .def("execute", &ex::execute, "context"_a, "Executes current command queue.");
}
