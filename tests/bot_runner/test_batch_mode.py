"""Batch mode: finalize sends a test's whole queue as one test case named after the test."""

import json
import os
import re

import pytest

from orvanta.commands import core as c
from orvanta.runtime.queue import FlowContext

STAMP = "20231114221320"  # the fake clock's time, UTC
PID = os.getpid()


def queue(*commands):
    context = FlowContext()
    for command in commands:
        context.add_command(command)
    return context


def test_finalize_sends_the_queue_as_one_test_case(make_executor, agent_server, fake_clock, logs):
    executor = make_executor(LIVE="0", DEVICE_ID="pixel-7")
    context = queue(c.LaunchAppCommand("com.example.app"), c.TapCommand("Login"), c.ShellCommand("ls"),
                    c.FillCommand("Email", "alice"))
    report = executor.finalize(context, "test_login flow")

    [testcase] = agent_server.sent("POST", "/testcases")
    assert re.fullmatch(r"AGENT_TEST_LOGIN_FLOW_%s_%d_\d+" % (STAMP, PID), testcase["testCaseId"])
    assert json.dumps(testcase) == json.dumps({
        "testCaseId": testcase["testCaseId"], "name": "test_login flow", "appPackage": "com.example.app",
        "steps": [{"action": "open_app", "packageName": "com.example.app"}, {"action": "tap_text", "text": "Login"},
                  {"action": "tap_text", "text": "Email"}, {"action": "type_text", "value": "alice"}]})
    assert agent_server.sent("POST", "/executions") == [{"testCaseId": testcase["testCaseId"],
                                                        "deviceId": "pixel-7"}]
    assert report["status"] == "PASSED"
    assert executor.last_execution.report is report
    assert executor._command_index == 0
    assert (executor.output_dir / (testcase["testCaseId"] + ".json")).read_text(encoding="utf-8") == json.dumps(
        report, indent=2)
    assert ("INFO", "Triggered Android Agent execution exec-1 on device pixel-7") in logs
    assert len(context.commands) == 4


def test_commands_are_not_sent_one_by_one_in_batch_mode_unless_asked(make_executor, agent_server):
    executor = make_executor(LIVE="0", APP_PACKAGE="com.set")
    context = queue(c.TapCommand("Login"))
    executor.finalize(context, "t")
    executor.execute_command(c.BackCommand())  # sent whatever the mode says
    assert [t["name"] for t in agent_server.sent("POST", "/testcases")] == ["t", "live command 1: BackCommand"]
    assert [t["appPackage"] for t in agent_server.sent("POST", "/testcases")] == ["com.set", "com.set"]


def test_a_queue_without_agent_steps_sends_nothing(make_executor, agent_server, logs):
    executor = make_executor(LIVE="0")
    agent_server.devices = []
    for context in (queue(), queue(c.ShellCommand("ls"), c.ShellCommand("sleep nan"))):
        assert executor.finalize(context, "test_nothing") is None
    assert logs.count(("WARNING", "No Android Agent-compatible steps were found.")) == 2
    assert logs.count(("WARNING", "Skipping unsupported Android Agent command: ShellCommand")) == 2
    assert agent_server.requests == []


@pytest.mark.parametrize("commands, names", [
    ([c.TapCommand("Cart"), c.DoubleTapCommand("Buy"), c.ClearCommand("Qty")], "DoubleTapCommand, ClearCommand"),
    ([c.DoubleTapCommand("Buy")], "DoubleTapCommand"),
    ([c.PressKeyCommand("enter"), c.ShellCommand("ls"), c.TapCommand("x")], "PressKeyCommand"),
])
def test_a_queue_with_commands_the_agent_cannot_perform_fails_before_sending(make_executor, agent_server,
                                                                           commands, names):
    executor = make_executor(LIVE="0")
    with pytest.raises(AssertionError) as raised:
        executor.finalize(queue(*commands), "test_buy")
    assert str(raised.value) == "The Android Agent cannot perform %s; nothing was sent." % names
    assert agent_server.requests == [] and executor.last_execution is None


@pytest.mark.parametrize("command, seconds", [
    (c.ShellCommand("sleep 1; reboot"), None), (c.ShellCommand("sleep nan"), None),
    (c.ShellCommand("sleep 1e309"), None), (c.ShellCommand("sleep -5"), None), (c.ShellCommand("sleep 2"), 2),
])
def test_a_shell_step_other_than_a_plain_sleep_is_skipped_with_a_warning(make_executor, agent_server, logs, command,
                                                                         seconds):
    executor = make_executor(LIVE="0")
    report = executor.finalize(queue(c.TapCommand("a"), command, c.TapCommand("b")), "test_shell")
    assert report["status"] == "PASSED"
    [testcase] = agent_server.sent("POST", "/testcases")
    waits = [{"action": "wait", "seconds": seconds}] if seconds is not None else []
    assert testcase["steps"] == [{"action": "tap_text", "text": "a"}, *waits, {"action": "tap_text", "text": "b"}]
    warned = ("WARNING", "Skipping unsupported Android Agent command: ShellCommand") in logs
    assert warned == (seconds is None)


def test_a_failed_batch_execution_lists_its_failed_steps(make_executor, agent_server):
    agent_server.reports = lambda execution_id, *args: [{"status": "FAILED", "step_results": [
        {"step_index": 2, "action": "tap_text", "status": "FAIL", "message": "Element not found"},
        {"step_index": 3, "action": "verify_text", "status": "FAIL", "message": "Text missing"}]}]
    executor = make_executor(LIVE="0")
    with pytest.raises(AssertionError) as raised:
        executor.finalize(queue(c.TapCommand("a"), c.TapCommand("b"), c.VisibleCommand("c")), "test_x")
    assert str(raised.value) == ("Android Agent execution failed: 2:tap_text Element not found; "
                                 "3:verify_text Text missing")
    assert executor.last_execution.status == "FAILED"
    assert len(list(executor.output_dir.iterdir())) == 1


def test_no_device_fails_before_anything_is_sent(make_executor, agent_server):
    agent_server.devices = []
    executor = make_executor(LIVE="0")
    with pytest.raises(RuntimeError, match="No devices are registered with the Android Agent server."):
        executor.finalize(queue(c.TapCommand("Login")), "test_x")
    assert agent_server.paths == [("GET", "/devices")]


@pytest.mark.parametrize("name, slug", [
    ("test_login flow", "TEST_LOGIN_FLOW"),
    ("!!!", ""),
    ("__x__", "X"),
    ("test_pay[card-€5]", "TEST_PAY_CARD__5"),
    ("tést straße 2", "TÉST_STRASSE_2"),
])
def test_batch_ids_are_made_from_the_test_name(make_executor, fake_clock, name, slug):
    executor = make_executor()
    first, second = executor._testcase_id(name), executor._testcase_id(name)
    pattern = r"AGENT_%s_%s_%d_(\d+)" % (re.escape(slug), STAMP, PID)
    assert re.fullmatch(pattern, first) and re.fullmatch(pattern, second)
    assert int(re.fullmatch(pattern, second).group(1)) > int(re.fullmatch(pattern, first).group(1))


def test_two_runs_of_one_test_in_one_second_keep_both_reports(make_executor, agent_server, fake_clock):
    executor = make_executor(LIVE="0")
    executor.finalize(queue(c.TapCommand("a")), "test_same")
    executor.finalize(queue(c.TapCommand("b")), "test_same")
    ids = [t["testCaseId"] for t in agent_server.sent("POST", "/testcases")]
    assert len(set(ids)) == 2
    assert sorted(p.name for p in executor.output_dir.iterdir()) == sorted(i + ".json" for i in ids)


@pytest.mark.parametrize("steps, package", [
    ([], "unknown"),
    ([{"action": "tap_text", "text": "x"}], "unknown"),
    ([{"action": "open_app"}, {"action": "open_app", "packageName": ""},
      {"action": "open_app", "packageName": "com.b"}, {"action": "open_app", "packageName": "com.c"}], "com.b"),
    ([{"action": "tap_text", "packageName": "com.a"}, {"action": "open_app", "packageName": "com.c"}], "com.c"),
])
def test_first_package_from_steps(make_executor, steps, package):
    assert make_executor()._first_package_from_steps(steps) == package
