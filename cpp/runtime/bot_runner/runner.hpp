// AgentRuntimeExecutor: runs command records as test cases on the Android Agent server, one per command
// (live) or one per test (batch), and keeps every execution report as a JSON file.
// Its fields live in the instance __dict__; the struct holds nothing.
#pragma once
#include <nanobind/nanobind.h>

namespace orvanta::agent {

namespace nb = nanobind;

struct AgentRuntimeExecutor {};

void construct(nb::handle self);
void start_session(nb::handle self);
void stop_session(nb::handle self);
nb::object execute_command(nb::handle self, nb::handle command);
nb::object finalize(nb::handle self, nb::handle context, nb::handle testcase_name);
nb::object first_online_device(nb::handle self);
nb::object first_package_from_steps(nb::handle self, nb::handle steps);

// Test-case ids: the live and batch forms, each followed by "_<process id>_<process-wide counter>" so that no
// two ids of one machine's parallel workers collide (testcase_ids.cpp).
nb::str live_testcase_id(nb::handle index);
nb::str batch_testcase_id(nb::handle self, nb::handle testcase_name);

// The report as indented JSON in <output_dir>/<testcase id>.json, created exclusively (report_file.cpp).
void write_report(nb::handle self, nb::handle testcase_id, nb::handle report);

}  // namespace orvanta::agent
