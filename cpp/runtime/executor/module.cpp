// orvanta.runtime.executor: RuntimeExecutor, which runs FlowContext queues on one device through the engine.
#include <nanobind/nanobind.h>

#include "runtime/executor/executor.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using orvanta::executor::RuntimeExecutor;
namespace ex = orvanta::executor;

namespace {

// Garbage-collector support: the fields and the instance dictionary can hold objects that refer back to the
// executor (a Mobile, a patched method), so the collector must see them to free such cycles.
template <typename F>
void each_field(RuntimeExecutor& e, F f) {
    for (nb::object* field : {&e.config, &e.output_dir, &e.screenshot_dir, &e.recording_dir, &e.temp_dir,
                              &e.translator, &e.adb, &e.session_active, &e.current_session_name})
        f(*field);
}

int executor_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    PyObject** dict = _PyObject_GetDictPtr(self);
    if (dict) Py_VISIT(*dict);
    if (!nb::inst_ready(self)) return 0;
    int result = 0;
    each_field(*nb::inst_ptr<RuntimeExecutor>(self), [&](nb::object& field) {
        if (!result && field.ptr()) result = visit(field.ptr(), arg);
    });
    return result;
}

int executor_clear(PyObject* self) {
    PyObject** dict = _PyObject_GetDictPtr(self);
    if (dict) Py_CLEAR(*dict);
    if (nb::inst_ready(self))
        each_field(*nb::inst_ptr<RuntimeExecutor>(self), [](nb::object& field) { field = nb::none(); });
    return 0;
}

PyType_Slot executor_slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(executor_traverse)},
                                {Py_tp_clear, reinterpret_cast<void*>(executor_clear)},
                                {0, nullptr}};

}  // namespace

NB_MODULE(executor, m) {
    m.doc() = "Runs command queues on the device engine inside device sessions.";

    nb::class_<RuntimeExecutor>(m, "RuntimeExecutor", nb::dynamic_attr(), nb::type_slots(executor_slots),
                                "Executes generated runtime flows by passing them to a hidden engine.")
        .def("__init__",
             [](RuntimeExecutor* self) {
                 new (self) RuntimeExecutor();
                 try {
                     ex::construct(*self);
                 } catch (...) {
                     // A failed construction is never marked ready, so nothing else would release the fields.
                     self->~RuntimeExecutor();
                     throw;
                 }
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
