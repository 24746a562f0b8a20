// orvanta.runtime.queue: FlowContext, the ordered queue of command records between the code that builds
// commands and the executor that runs them.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"

namespace nb = nanobind;
using namespace orvanta::binding;

namespace {

// No native state: the queue itself (`commands`) lives in the instance __dict__.
struct FlowContext {};

using Self = nb::pointer_and_handle<FlowContext>;

void construct(Self self) {
    new (self.p) FlowContext();
    nb::inst_mark_ready(self.h);
    // A real Python list handed out by reference, so callers iterate and test it directly.
    set_field(self.h, "commands", nb::list());
}

// Appends the record unchanged (no copy, no type check). Reading the list and appending run without
// Python code in between, so with the GIL held a concurrent clear() never loses the record.
void add_command(nb::handle self, nb::handle command) { field(self, "commands").attr("append")(command); }

// Binds a new empty list instead of emptying the old one, so a thread still iterating the list it took
// before keeps every record.
void clear(nb::handle self) { set_field(self, "commands", nb::list()); }

}  // namespace

NB_MODULE(queue, m) {
    m.doc() = "The in-memory command queue of a flow run.";

    nb::class_<FlowContext>(m, "FlowContext", nb::dynamic_attr(), "In-memory flow execution queue.")
        .def("__init__", &construct, nb::sig("def __init__(self) -> None"))
        .def("add_command", &add_command, "command"_p, nb::sig("def add_command(self, command: object) -> None"),
             "Appends a command record to the queue.")
        .def("clear", &clear, nb::sig("def clear(self) -> None"), "Replaces the queue with a new empty list.");
}
