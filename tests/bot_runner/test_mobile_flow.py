"""A Mobile test's queue, built by the Mobile API itself, run on the Android Agent instead of the device."""

import json

import pytest

from orvanta.api.mobile import Mobile

SAMPLE = "com.orvanta.sample"

EXPECTED_STEPS = [
    {"action": "open_app", "packageName": SAMPLE},
    {"action": "tap_text", "text": "Username"}, {"action": "type_text", "value": "alice"},
    {"action": "tap_text", "text": "Login"},
    {"action": "verify_text", "text": "Welcome, alice!"},
    {"action": "wait", "seconds": 3},
    {"action": "swipe", "startX": 500, "startY": 1500, "endX": 500, "endY": 500, "duration": 500},
    {"action": "verify_text", "text": "Settings"},
    {"action": "press_back"},
]


@pytest.fixture
def login_flow(project_dir, sim):
    """A real Mobile on the simulated phone, with a login test queued and not yet run."""
    mobile = Mobile()
    (mobile.launch_app(SAMPLE).fill("Username", "alice").tap("Login").visible("Welcome, alice!")
     .wait_until_gone("Loading", timeout=10).scroll_to_text("Settings").double_tap("Avatar").press_back())
    sim.clear_journal()
    return mobile


def test_batch_mode_runs_the_whole_test_as_one_test_case(login_flow, make_executor, agent_server, sim):
    executor = make_executor(LIVE="0")
    report = executor.finalize(login_flow._context, "test_login")

    [testcase] = agent_server.sent("POST", "/testcases")
    assert json.dumps(testcase) == json.dumps({"testCaseId": testcase["testCaseId"], "name": "test_login",
                                               "appPackage": SAMPLE, "steps": EXPECTED_STEPS})
    assert report["status"] == "PASSED" and len(report["step_results"]) == len(EXPECTED_STEPS)
    assert len(login_flow._context.commands) == 8  # only read
    assert sim.journal == []  # the phone is not touched


def test_live_mode_sends_each_command_as_it_comes(login_flow, make_executor, agent_server, sim, logs):
    executor = make_executor()
    reports = [executor.execute_command(command) for command in login_flow._context.commands]
    assert executor.finalize(login_flow._context, "test_login") is reports[-1]

    testcases = agent_server.sent("POST", "/testcases")
    assert [t["name"] for t in testcases] == [
        "live command 1: LaunchAppCommand", "live command 2: FillCommand", "live command 3: TapCommand",
        "live command 4: VisibleCommand", "live command 5: WaitElementCommand", "live command 6: ScrollToCommand",
        "live command 7: BackCommand"]
    assert [step for t in testcases for step in t["steps"]] == EXPECTED_STEPS
    assert {t["appPackage"] for t in testcases} == {SAMPLE, "unknown"}
    assert reports[6] is None  # the double tap has no agent step
    assert ("WARNING", "Skipping unsupported Android Agent command: DoubleTapCommand") in logs
    assert len(list(executor.output_dir.iterdir())) == 7
    assert sim.journal == []
