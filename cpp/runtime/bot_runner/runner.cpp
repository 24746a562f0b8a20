#include "runtime/bot_runner/runner.hpp"

#include <string>

#include "common/binding.hpp"
#include "common/environment.hpp"
#include "common/log.hpp"
#include "common/pytext.hpp"

namespace orvanta::agent {

using namespace nb::literals;
using binding::field;
using binding::set_field;
using binding::truthy;

namespace {

constexpr const char* default_server_url = "http://127.0.0.1:8000";

nb::object client_module() { return py::import("orvanta.runtime.agent_client"); }

// "0" switches a setting off; unset, empty or any other text leaves it on.
bool switched_on(const char* variable) { return !env::get(variable, nb::str("1")).equal(nb::str("0")); }

std::string class_name(nb::handle value) { return py::str(nb::handle(Py_TYPE(value.ptr())).attr("__name__")); }

// The configured device, or one picked from the server's list when none (or "") is configured.
nb::object choose_device(nb::handle self) {
    nb::object device = field(self, "device_id");
    if (truthy(device)) return device;
    return self.attr("_first_online_device")();
}

// The configured package, or the first one that the steps open.
nb::object choose_package(nb::handle self, nb::handle steps) {
    nb::object package = field(self, "app_package");
    if (truthy(package)) return package;
    return self.attr("_first_package_from_steps")(steps);
}

nb::dict testcase(nb::handle id, nb::handle name, nb::handle package, nb::handle steps) {
    nb::dict record;
    record["testCaseId"] = id;
    record["name"] = name;
    record["appPackage"] = package;
    record["steps"] = steps;
    return record;
}

// Fails the test: an AssertionError with the message.
[[noreturn]] void fail(const std::string& message) {
    py::raise(py::import("builtins").attr("AssertionError")(py::to_str(message)));
}

bool is_shell(nb::handle command) {
    int result = PyObject_IsInstance(command.ptr(), py::import("orvanta.commands.core").attr("ShellCommand").ptr());
    if (result < 0) throw nb::python_error();
    return result != 0;
}

// A command without agent steps: shell text other than a plain sleep is skipped with a warning, as the agent
// runs no shell; any other command is one the agent cannot perform, and its class name is returned.
std::string unperformable(nb::handle command) {
    if (is_shell(command)) {
        log::warning("Skipping unsupported Android Agent command: " + class_name(command));
        return "";
    }
    return class_name(command);
}

// Fails a test whose commands the agent cannot perform, before anything is sent: skipping them would let the
// test pass without doing what it says.
void refuse_unperformable(const std::string& names) {
    fail("The Android Agent cannot perform " + names + "; nothing was sent.");
}

// The awaited report, or the execution's current state when waiting is off.
nb::object fetch_report(nb::handle self, nb::handle execution_id) {
    nb::object client = field(self, "client");
    if (truthy(field(self, "wait")))
        return client.attr("wait_for_execution")(execution_id, "timeout"_a = field(self, "timeout"));
    return client.attr("get_execution")(execution_id);
}

// Writes the report file first and records the execution only then, so a failed write keeps the previous
// record; a report without "status" fails here, after its file exists.
void keep_report(nb::handle self, nb::handle testcase_id, nb::handle execution_id, nb::handle report) {
    self.attr("_write_report")(testcase_id, report);
    nb::object record = client_module().attr("AgentExecution")(testcase_id, execution_id, report["status"], report);
    set_field(self, "last_execution", record);
}

// A step result says its step failed: "FAIL" as the server writes it, also "FAILED" or "ERROR", in any case and
// with blanks around.
bool step_failed(nb::handle result) {
    nb::object status = result["status"];
    if (!nb::isinstance<nb::str>(status)) return false;
    std::string word = py::str(status.attr("strip")().attr("upper")());
    return word == "FAIL" || word == "FAILED" || word == "ERROR";
}

// "<step index>:<action> <message>" of every failed step result, joined by "; ".
std::string failure_list(nb::handle report) {
    nb::object results = report.attr("get")("step_results");
    std::string list;
    if (results.is_none()) return list;
    for (nb::handle result : results) {
        if (!step_failed(result)) continue;
        if (!list.empty()) list += "; ";
        list += py::str(result["step_index"]) + ":" + py::str(result["action"]) + " " + py::str(result["message"]);
    }
    return list;
}

// The verdict on a kept report: only the status "PASSED" with no failed step passes. "FAILED" lists the failed
// steps; any other final status (ERROR, TIMEOUT, CANCELLED, "failed", none, ...) or a passed status with failed
// steps fails naming the status; an execution that has not finished (waiting switched off) fails too.
void check_verdict(nb::handle report, const std::string& prefix) {
    nb::object status = report["status"];
    if (status.equal(nb::str("FAILED"))) fail(prefix + failure_list(report));
    if (truthy(client_module().attr("is_running")(status))) {
        fail(prefix + "the execution has not finished (status " + py::repr(status) + ")");
    }
    std::string failed = failure_list(report);
    if (nb::isinstance<nb::str>(status) && status.equal(nb::str("PASSED")) && failed.empty()) return;
    fail(prefix + "status " + py::repr(status) + (failed.empty() ? "" : "; " + failed));
}

// Sends the test case, starts it on the device, logs the execution, then gets and keeps its report and
// raises when the server says the execution failed.
template <typename Announce>
nb::object run_testcase(nb::handle self, nb::handle record, nb::handle device, Announce announce,
                        const std::string& failure_prefix) {
    nb::object client = field(self, "client");
    client.attr("create_testcase")(record);
    nb::object testcase_id = record["testCaseId"];
    nb::object execution_id = client.attr("start_execution")(testcase_id, device);
    log::info(announce(execution_id));
    nb::object report = fetch_report(self, execution_id);
    keep_report(self, testcase_id, execution_id, report);
    check_verdict(report, failure_prefix);
    return report;
}

}  // namespace

void construct(nb::handle self) {
    nb::object server_url = env::get("VELMORA_AGENT_SERVER", nb::str(default_server_url));
    set_field(self, "server_url", server_url);
    set_field(self, "device_id", env::get("VELMORA_AGENT_DEVICE_ID", nb::none()));
    set_field(self, "app_package", env::get("VELMORA_AGENT_APP_PACKAGE", nb::str("")));
    set_field(self, "wait", nb::bool_(switched_on("VELMORA_AGENT_WAIT")));
    set_field(self, "live", nb::bool_(switched_on("VELMORA_AGENT_LIVE")));
    set_field(self, "timeout", py::to_int(env::get("VELMORA_AGENT_TIMEOUT", nb::str("180"))));
    nb::object output_dir = py::import("pathlib").attr("Path")(
        env::get("VELMORA_AGENT_OUTPUT", nb::str(".orvanta/agent")));
    set_field(self, "output_dir", output_dir);
    set_field(self, "client", client_module().attr("AgentServerClient")(server_url));
    set_field(self, "translator", py::import("orvanta.runtime.intent_mapper").attr("IntentMapper")());
    set_field(self, "last_execution", nb::none());
    set_field(self, "_session_active", nb::bool_(false));
    set_field(self, "_command_index", nb::int_(0));
    output_dir.attr("mkdir")("parents"_a = true, "exist_ok"_a = true);
}

void start_session(nb::handle self) { set_field(self, "_session_active", nb::bool_(true)); }

void stop_session(nb::handle self) { set_field(self, "_session_active", nb::bool_(false)); }

nb::object execute_command(nb::handle self, nb::handle command) {
    nb::object translated = field(self, "translator").attr("translate")(command);
    if (translated.is_none()) {
        std::string name = unperformable(command);
        if (!name.empty()) refuse_unperformable(name);
        return nb::none();
    }
    nb::list steps;
    if (nb::isinstance<nb::list>(translated)) {
        for (nb::handle step : translated) steps.append(step);
    } else {
        steps.append(translated);
    }

    nb::object index = field(self, "_command_index") + nb::int_(1);
    set_field(self, "_command_index", index);
    nb::str testcase_id = live_testcase_id(index);
    nb::str name = py::to_str("live command " + py::str(index) + ": " + class_name(command));
    nb::dict record = testcase(testcase_id, name, choose_package(self, steps), steps);
    nb::object device = choose_device(self);
    auto announce = [&](nb::handle execution_id) {
        return "Sent live Android Agent command " + py::str(index) + " as execution " + py::str(execution_id);
    };
    return run_testcase(self, record, device, announce, "Android Agent live command failed: ");
}

nb::object finalize(nb::handle self, nb::handle context, nb::handle testcase_name) {
    if (truthy(field(self, "live"))) {
        log::info("Android Agent live mode already executed commands one by one.");
        nb::object last = field(self, "last_execution");
        return last.is_none() ? nb::none() : last.attr("report");
    }
    nb::object translator = field(self, "translator");
    std::string refused;
    for (nb::handle command : context.attr("commands")) {
        if (!translator.attr("translate")(command).is_none()) continue;
        std::string name = unperformable(command);
        if (name.empty()) continue;
        if (!refused.empty()) refused += ", ";
        refused += name;
    }
    if (!refused.empty()) refuse_unperformable(refused);
    nb::object steps = translator.attr("translate_flow")(context);
    if (!truthy(steps)) {
        log::warning("No Android Agent-compatible steps were found.");
        return nb::none();
    }

    nb::object device = choose_device(self);
    nb::object package = choose_package(self, steps);
    nb::object testcase_id = self.attr("_testcase_id")(testcase_name);
    nb::dict record = testcase(testcase_id, testcase_name, package, steps);
    auto announce = [&](nb::handle execution_id) {
        return "Triggered Android Agent execution " + py::str(execution_id) + " on device " + py::str(device);
    };
    return run_testcase(self, record, device, announce, "Android Agent execution failed: ");
}

// The first device whose status is "ONLINE", else the first device at all.
nb::object first_online_device(nb::handle self) {
    nb::object devices = field(self, "client").attr("list_devices")();
    for (nb::handle device : devices) {
        if (device.attr("get")("status").equal(nb::str("ONLINE"))) return device["id"];
    }
    if (truthy(devices)) return devices[0]["id"];
    nb::object builtins = py::import("builtins");
    py::raise(builtins.attr("RuntimeError")("No devices are registered with the Android Agent server."));
}

// The package of the first "open_app" step that names one; "unknown" when no step does.
nb::object first_package_from_steps(nb::handle, nb::handle steps) {
    for (nb::handle step : steps) {
        if (!step.attr("get")("action").equal(nb::str("open_app"))) continue;
        nb::object package = step.attr("get")("packageName");
        if (truthy(package)) return package;
    }
    return nb::str("unknown");
}

}  // namespace orvanta::agent
