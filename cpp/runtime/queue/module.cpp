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

}  // namespace

NB_MODULE(queue, m) {
    m.doc() = "The in-memory command queue of a flow run.";

    nb::class_<FlowContext>(m, "FlowContext", "In-memory flow execution queue.")
        .def(nb::init<>())
        .def_rw("commands", &FlowContext::commands, "The queued command records in insertion order.")
        .def("add_command", &FlowContext::add_command, "command"_a, "Appends a command record to the queue.")
        .def("clear", &FlowContext::clear, "Replaces the queue with a new empty list.");
}
