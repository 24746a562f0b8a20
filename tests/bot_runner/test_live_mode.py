"""Live mode against the stand-in server: one test case per command, reports kept, failures raised."""

import json
import os
import re

import pytest

from orvanta.commands import core as c
from orvanta.runtime.agent_client import AgentExecution
from orvanta.runtime.queue import FlowContext

STAMP = "20231114221320"  # the fake clock's time, UTC
PID = os.getpid()


def live_id(index):
    return re.compile(r"AGENT_LIVE_%s_%s_%d_\d+" % (STAMP, index, PID))


def test_a_fill_becomes_one_test_case_of_two_steps(make_executor, agent_server, fake_clock, logs):
    executor = make_executor()
    report = executor.execute_command(c.FillCommand("Email", "alice"))

    [testcase] = agent_server.sent("POST", "/testcases")
    assert live_id("0001").fullmatch(testcase["testCaseId"])
    assert json.dumps(testcase) == json.dumps({
        "testCaseId": testcase["testCaseId"], "name": "live command 1: FillCommand", "appPackage": "unknown",
        "steps": [{"action": "tap_text", "text": "Email"}, {"action": "type_text", "value": "alice"}]})
    assert agent_server.sent("POST", "/executions") == [{"testCaseId": testcase["testCaseId"],
                                                        "deviceId": "device-1"}]
    assert [body for method, path, body in agent_server.requests if path == "/testcases"] == [json.dumps(testcase)]
    assert agent_server.paths == [("GET", "/devices"), ("POST", "/testcases"), ("POST", "/executions"),
                                  ("GET", "/executions/exec-1")]

    assert report["status"] == "PASSED" and report["executionId"] == "exec-1"
    assert executor.last_execution == AgentExecution(testcase["testCaseId"], "exec-1", "PASSED", report)
    assert executor._command_index == 1
    report_file = executor.output_dir / (testcase["testCaseId"] + ".json")
    assert report_file.read_text(encoding="utf-8") == json.dumps(report, indent=2)
    assert ("INFO", "Sent live Android Agent command 1 as execution exec-1") in logs


def test_every_command_is_sent_at_once_with_its_own_index(make_executor, agent_server, fake_clock):
    executor = make_executor(APP_PACKAGE="com.example.app", DEVICE_ID="pixel-7")
    executor.execute_command(c.TapCommand("Login"))
    with pytest.raises(AssertionError):
        executor.execute_command(c.DoubleTapCommand("Login"))  # no translation: not sent, not counted
    executor.execute_command(c.LaunchAppCommand("com.other"))
    executor._command_index = 9999
    executor.execute_command(c.BackCommand())

    testcases = agent_server.sent("POST", "/testcases")
    assert [(t["name"], t["appPackage"]) for t in testcases] == [
        ("live command 1: TapCommand", "com.example.app"), ("live command 2: LaunchAppCommand", "com.example.app"),
        ("live command 10000: BackCommand", "com.example.app")]
    assert [bool(live_id(index).fullmatch(t["testCaseId"])) for index, t in zip(["0001", "0002", "10000"],
                                                                                testcases)] == [True] * 3
    assert len({t["testCaseId"] for t in testcases}) == 3
    assert {tuple(sorted(e.items())) for e in agent_server.sent("POST", "/executions")} == {
        (("deviceId", "pixel-7"), ("testCaseId", t["testCaseId"])) for t in testcases}
    assert ("GET", "/devices") not in agent_server.paths
    assert sorted(os.listdir(executor.output_dir)) == sorted(t["testCaseId"] + ".json" for t in testcases)


@pytest.mark.parametrize("command", [c.ShellCommand("ls -l"), c.ShellCommand("sleep 1; reboot"),
                                     c.ShellCommand("sleep -5"), c.ShellCommand("sleep 1e309")])
def test_a_shell_command_other_than_a_plain_sleep_is_skipped_with_a_warning(make_executor, agent_server, logs,
                                                                            command):
    executor = make_executor()
    assert executor.execute_command(command) is None
    assert ("WARNING", "Skipping unsupported Android Agent command: ShellCommand") in logs
    assert (agent_server.requests, executor._command_index, executor.last_execution) == ([], 0, None)


@pytest.mark.parametrize("command", [c.CloseAppCommand("com.example"), c.DoubleTapCommand("Buy"),
                                     c.ClearCommand("Qty"), c.PressKeyCommand("enter")])
def test_a_command_the_agent_cannot_perform_fails_before_it_is_sent(make_executor, agent_server, command):
    executor = make_executor()
    with pytest.raises(AssertionError) as raised:
        executor.execute_command(command)
    assert str(raised.value) == ("The Android Agent cannot perform %s; nothing was sent."
                                 % type(command).__name__)
    assert (agent_server.requests, executor._command_index, executor.last_execution) == ([], 0, None)


def test_the_package_comes_from_an_app_launch_tap(make_executor, agent_server):
    executor = make_executor(APP_NAME="Shop", APP_PACKAGE="com.shop")
    executor.app_package = ""
    executor.execute_command(c.TapCommand("shop"))
    [testcase] = agent_server.sent("POST", "/testcases")
    assert testcase["appPackage"] == "com.shop"
    assert testcase["steps"] == [{"action": "open_app", "packageName": "com.shop"}]


def failed_report(execution_id, testcase, device_id):
    return {"executionId": execution_id, "status": "FAILED", "step_results": [
        {"step_index": 1, "action": "tap_text", "status": "PASS", "message": "ok"},
        {"step_index": 2, "action": "type_text", "status": "FAIL", "message": "Element not found"},
        {"step_index": 3, "action": None, "status": "FAIL", "message": ["no", "field"]},
        {"status": "SKIPPED"}]}


@pytest.mark.parametrize("reports, message", [
    (failed_report,
     "Android Agent live command failed: 2:type_text Element not found; 3:None ['no', 'field']"),
    (lambda *args: {"status": "FAILED", "step_results": [{"status": "PASS"}]},
     "Android Agent live command failed: "),
    (lambda *args: {"status": "FAILED"}, "Android Agent live command failed: "),
    (lambda *args: {"status": "FAILED", "step_results": None}, "Android Agent live command failed: "),
])
def test_a_failed_execution_raises_after_its_report_is_kept(make_executor, agent_server, reports, message):
    agent_server.reports = lambda *args: [reports(*args)]
    executor = make_executor()
    with pytest.raises(AssertionError) as raised:
        executor.execute_command(c.FillCommand("Email", "alice"))
    assert str(raised.value) == message
    [report_file] = executor.output_dir.iterdir()
    assert json.loads(report_file.read_text(encoding="utf-8"))["status"] == "FAILED"
    assert executor.last_execution.report["status"] == "FAILED"


@pytest.mark.parametrize("report, error", [
    ({"state": "PASSED"}, KeyError),
    ({"status": "FAILED", "step_results": [{"step_index": 1, "action": "tap_text"}]}, KeyError),
    ({"status": "FAILED", "step_results": [{"status": "FAIL", "action": "tap_text", "message": "m"}]}, KeyError),
])
def test_reports_missing_keys_fail_after_their_file_is_written(make_executor, agent_server, report, error):
    agent_server.reports = lambda *args: [report]
    executor = make_executor()
    with pytest.raises(error):
        executor.execute_command(c.TapCommand("Login"))
    [report_file] = executor.output_dir.iterdir()
    assert report_file.read_text(encoding="utf-8") == json.dumps(report, indent=2)


def running_then_done(execution_id, testcase, device_id):
    return [{"executionId": execution_id, "status": "PENDING"}, {"executionId": execution_id, "status": "RUNNING"},
            {"executionId": execution_id, "status": "PASSED", "step_results": []}]


def test_the_report_is_awaited_until_the_execution_ends(make_executor, agent_server, fake_clock):
    agent_server.reports = running_then_done
    executor = make_executor(TIMEOUT="30")
    report = executor.execute_command(c.TapCommand("Login"))
    assert report["status"] == "PASSED"
    assert agent_server.paths.count(("GET", "/executions/exec-1")) == 3
    assert fake_clock.sleeps == [1.0, 1.0]


def test_an_execution_still_running_at_the_timeout_raises_and_leaves_no_report(make_executor, agent_server,
                                                                              fake_clock):
    agent_server.reports = lambda execution_id, *args: [{"status": "RUNNING"}]
    executor = make_executor(TIMEOUT="5")
    with pytest.raises(TimeoutError, match="exec-1 did not finish within 5 seconds"):
        executor.execute_command(c.TapCommand("Login"))
    assert sum(fake_clock.sleeps) == 5.0
    assert list(executor.output_dir.iterdir()) == []
    assert executor.last_execution is None


@pytest.mark.parametrize("live", ["1", "0"])
def test_with_waiting_off_an_unfinished_execution_is_kept_and_fails(make_executor, agent_server, fake_clock, live):
    agent_server.reports = running_then_done
    executor = make_executor(WAIT="0", LIVE=live)
    with pytest.raises(AssertionError) as raised:
        run_one(executor, c.TapCommand("Login"))
    assert str(raised.value).endswith("failed: the execution has not finished (status 'PENDING')")
    assert agent_server.paths.count(("GET", "/executions/exec-1")) == 1
    assert fake_clock.sleeps == []
    [report_file] = executor.output_dir.iterdir()
    assert json.loads(report_file.read_text(encoding="utf-8")) == {"executionId": "exec-1", "status": "PENDING"}
    assert executor.last_execution.status == "PENDING"


def run_one(executor, command):
    """Runs one command the way the executor's mode does: sent at once (live) or as a one-step test (batch)."""
    if executor.live:
        return executor.execute_command(command)
    context = FlowContext()
    context.add_command(command)
    return executor.finalize(context, "test_one")


@pytest.mark.parametrize("status, step_status, message", [
    ("ERROR", "PASS", "status 'ERROR'"),
    ("TIMEOUT", "PASS", "status 'TIMEOUT'"),
    ("CANCELLED", "PASS", "status 'CANCELLED'"),
    ("ABORTED", "PASS", "status 'ABORTED'"),
    ("failed", "PASS", "status 'failed'"),
    ("FAILED ", "PASS", "status 'FAILED '"),
    ("passed", "PASS", "status 'passed'"),
    (None, "PASS", "status None"),
    ("", "PASS", "status ''"),
    (1, "PASS", "status 1"),
    ("PASSED", "FAIL", "status 'PASSED'; 1:tap_text no"),
    ("PASSED", " error ", "status 'PASSED'; 1:tap_text no"),
    ("FAILED", "Failed", "1:tap_text no"),
])
@pytest.mark.parametrize("live", ["1", "0"])
def test_only_a_passed_status_without_failed_steps_passes(make_executor, agent_server, status, step_status, message,
                                                          live):
    agent_server.reports = lambda *args: [{"status": status, "step_results": [
        {"step_index": 1, "action": "tap_text", "status": step_status, "message": "no"}]}]
    executor = make_executor(LIVE=live)
    with pytest.raises(AssertionError) as raised:
        run_one(executor, c.TapCommand("Login"))
    prefix = "Android Agent live command failed: " if live == "1" else "Android Agent execution failed: "
    assert str(raised.value) == prefix + message
    [report_file] = executor.output_dir.iterdir()
    assert json.loads(report_file.read_text(encoding="utf-8"))["status"] == status
    assert executor.last_execution.status == status


@pytest.mark.parametrize("running", ["running", "IN_PROGRESS", "In progress", " queued "])
def test_a_status_that_says_still_running_is_polled_on(make_executor, agent_server, fake_clock, running):
    agent_server.reports = lambda execution_id, *args: [{"status": running}, {"status": "PASSED", "step_results": []}]
    executor = make_executor(TIMEOUT="30")
    assert executor.execute_command(c.TapCommand("Login"))["status"] == "PASSED"
    assert agent_server.paths.count(("GET", "/executions/exec-1")) == 2

    agent_server.reports = lambda execution_id, *args: [{"status": running}]
    with pytest.raises(TimeoutError, match="did not finish within 30 seconds"):
        executor.execute_command(c.TapCommand("Login"))


@pytest.mark.parametrize("devices, chosen", [
    ([{"id": "A", "status": "OFFLINE"}, {"id": "B", "status": "ONLINE"}], "B"),
    ([{"id": "A", "status": "OFFLINE"}, {"id": "C", "status": "BUSY"}], "A"),
    ([{"id": "A"}, {"id": 7, "status": "ONLINE"}], 7),
    ([{"id": "A", "status": "online"}], "A"),
])
def test_the_device_is_chosen_by_status(make_executor, agent_server, devices, chosen):
    agent_server.devices = devices
    executor = make_executor(DEVICE_ID="")
    assert executor._first_online_device() == chosen
    executor.execute_command(c.TapCommand("Login"))
    assert agent_server.sent("POST", "/executions")[0]["deviceId"] == chosen


def test_no_registered_device_sends_nothing_and_uses_up_the_index(make_executor, agent_server):
    agent_server.devices = []
    executor = make_executor()
    with pytest.raises(RuntimeError, match=r"^No devices are registered with the Android Agent server\.$"):
        executor.execute_command(c.TapCommand("Login"))
    assert agent_server.sent("POST", "/executions") == []
    assert executor._command_index == 1
    assert list(executor.output_dir.iterdir()) == []

    agent_server.devices = [{"id": "late", "status": "ONLINE"}]
    executor.execute_command(c.TapCommand("Login"))
    assert agent_server.sent("POST", "/testcases")[-1]["name"] == "live command 2: TapCommand"


def test_finalize_in_live_mode_returns_the_last_report_and_sends_nothing(make_executor, agent_server, logs):
    executor = make_executor()
    context = FlowContext()
    context.add_command(c.TapCommand("Login"))
    assert executor.finalize(context, "test_login") is None
    assert agent_server.requests == []
    report = executor.execute_command(c.TapCommand("Login"))
    sent = len(agent_server.requests)
    assert executor.finalize(context, "test_login") is report
    assert len(agent_server.requests) == sent
    assert logs.count(("INFO", "Android Agent live mode already executed commands one by one.")) == 2
