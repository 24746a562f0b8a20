// orvanta.runtime.bot_runner: AgentRuntimeExecutor, the back end that runs command records on the Android
// Agent server instead of a local device.
#include <nanobind/nanobind.h>

#include "common/binding.hpp"
#include "runtime/bot_runner/runner.hpp"

namespace nb = nanobind;
using namespace orvanta::binding;
namespace agent = orvanta::agent;
using agent::AgentRuntimeExecutor;

namespace {

using Self = nb::pointer_and_handle<AgentRuntimeExecutor>;

// Ready before the fields are set, so a constructor that fails part-way leaves an object that is freed normally.
void construct(Self self) {
    new (self.p) AgentRuntimeExecutor();
    nb::inst_mark_ready(self.h);
    // agent::construct reads the VELMORA_AGENT_* settings, builds the server client and
    // translator, and creates output_dir. Any failure there propagates out of __init__.
    agent::construct(self.h);
}

}  // namespace

// nb::dynamic_attr gives instances room for the attributes that agent::construct sets, such as
// client, translator and last_execution.
NB_MODULE(bot_runner, m) {
    m.doc() = "Runs command records as test cases on the Android Agent server.";

    // execute_command makes one test case per command and increments _command_index each time.
    // finalize translates the whole queue into one test case, or in live mode returns the last
    // kept report. start_session and stop_session only toggle _session_active. The underscored
    // helpers are bound because the runner reaches them through self attribute lookup.
    nb::class_<AgentRuntimeExecutor>(m, "AgentRuntimeExecutor", nb::dynamic_attr(),
                                     "Executes framework commands through the Android Agent server.")
        .def("__init__", &construct, nb::sig("def __init__(self) -> None"))
        .def("start_session", &agent::start_session, nb::sig("def start_session(self) -> None"))
        .def("stop_session", &agent::stop_session, nb::sig("def stop_session(self) -> None"))
        .def("execute", [](nb::handle, nb::handle) {}, "context"_p,
             nb::sig("def execute(self, context: orvanta.runtime.queue.FlowContext) -> None"),
             "Does nothing: commands reach the server through execute_command or finalize.")
        .def("execute_command", &agent::execute_command, "command"_p,
             nb::sig("def execute_command(self, command: orvanta.commands.core.Command) "
                     "-> dict[str, typing.Any] | None"),
             "Runs one command as a test case of its own; returns its execution report.")
        .def("finalize", &agent::finalize, "context"_p, "testcase_name"_p,
             nb::sig("def finalize(self, context: orvanta.runtime.queue.FlowContext, testcase_name: str) "
                     "-> dict[str, typing.Any] | None"),
             "Batch mode: runs the whole queue as one test case; live mode: returns the last report.")
        .def("_first_online_device", &agent::first_online_device,
             nb::sig("def _first_online_device(self) -> object"))
        .def("_first_package_from_steps", &agent::first_package_from_steps, "steps"_p,
             nb::sig("def _first_package_from_steps(self, steps: list[dict[str, typing.Any]]) -> str"))
        .def("_testcase_id", &agent::batch_testcase_id, "testcase_name"_p,
             nb::sig("def _testcase_id(self, testcase_name: str) -> str"))
        .def("_write_report", &agent::write_report, "testcase_id"_p, "report"_p,
             nb::sig("def _write_report(self, testcase_id: str, report: dict) -> None"));
}
