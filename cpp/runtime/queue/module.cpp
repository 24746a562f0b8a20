// orvanta.runtime.queue: FlowContext, the ordered queue of command records between the code that builds
// commands and the executor that runs them.
#include <nanobind/nanobind.h>

namespace nb = nanobind;
using namespace nb::literals;

namespace {

struct FlowContext {
    // The queue itself: a real Python list handed out by reference, so callers iterate and test it directly.
    nb::object commands = nb::list();

    // Appends the record unchanged (no copy, no type check); with the GIL held, list.append is atomic with
    // respect to other Python threads.
    void add_command(nb::handle command) { commands.attr("append")(command); }

    // Binds a new empty list instead of emptying the old one, so a thread still iterating the list it took
    // before keeps every record.
    void clear() { commands = nb::list(); }
};

// Garbage-collector support: queued records may refer back to the queue's owner and so to the queue.
int context_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    if (!nb::inst_ready(self)) return 0;
    Py_VISIT(nb::inst_ptr<FlowContext>(self)->commands.ptr());
    return 0;
}

int context_clear(PyObject* self) {
    if (nb::inst_ready(self)) nb::inst_ptr<FlowContext>(self)->commands = nb::list();
    return 0;
}

PyType_Slot context_slots[] = {{Py_tp_traverse, reinterpret_cast<void*>(context_traverse)},
                               {Py_tp_clear, reinterpret_cast<void*>(context_clear)},
                               {0, nullptr}};

}  // namespace

NB_MODULE(queue, m) {
    m.doc() = "The in-memory command queue of a flow run.";

    nb::class_<FlowContext>(m, "FlowContext", nb::type_slots(context_slots), "In-memory flow execution queue.")
        .def(nb::init<>())
        .def_rw("commands", &FlowContext::commands, "The queued command records in insertion order.")
        .def("add_command", &FlowContext::add_command, "command"_a, "Appends a command record to the queue.")
        .def("clear", &FlowContext::clear, "Replaces the queue with a new empty list.");
}
