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


def queue_login(mobile):
    return (mobile.launch_app(SAMPLE).fill("Username", "alice").tap("Login").visible("Welcome, alice!")
            .wait_until_gone("Loading", timeout=10).scroll_to_text("Settings"))


@pytest.fixture
def login_flow(project_dir, sim):
    """A real Mobile on the simulated phone, with a login test queued and not yet run."""
    mobile = Mobile()
    queue_login(mobile).press_back()
    sim.clear_journal()
    return mobile


def test_batch_mode_runs_the_whole_test_as_one_test_case(login_flow, make_executor, agent_server, sim):
    executor = make_executor(LIVE="0")
    report = executor.finalize(login_flow._context, "test_login")

    [testcase] = agent_server.sent("POST", "/testcases")
    assert json.dumps(testcase) == json.dumps({"testCaseId": testcase["testCaseId"], "name": "test_login",
                                               "appPackage": SAMPLE, "steps": EXPECTED_STEPS})
    assert report["status"] == "PASSED" and len(report["step_results"]) == len(EXPECTED_STEPS)
    assert len(login_flow._context.commands) == 7  # only read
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
    assert len(list(executor.output_dir.iterdir())) == 7
    assert sim.journal == []


@pytest.mark.parametrize("live", ["1", "0"])
def test_a_test_with_a_step_the_agent_cannot_perform_fails_before_it_is_sent(project_dir, sim, make_executor,
                                                                              agent_server, live):
    mobile = Mobile()
    queue_login(mobile).double_tap("Avatar").clear("Qty").press_back()
    sim.clear_journal()
    executor = make_executor(LIVE=live)
    with pytest.raises(AssertionError) as raised:
        if live == "1":
            for command in mobile._context.commands:
                executor.execute_command(command)
        else:
            executor.finalize(mobile._context, "test_login")
    assert str(raised.value) == ("The Android Agent cannot perform DoubleTapCommand%s; nothing was sent."
                                 % ("" if live == "1" else ", ClearCommand"))
    sent = [t["name"] for t in agent_server.sent("POST", "/testcases")]
    assert sent == ([] if live == "0" else ["live command %d" % i + ": " + name for i, name in enumerate(
        ["LaunchAppCommand", "FillCommand", "TapCommand", "VisibleCommand", "WaitElementCommand",
         "ScrollToCommand"], 1)])
    assert sim.journal == []
