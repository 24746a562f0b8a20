"""IntentMapper: command records in, agent steps out, compared as the JSON text json.dumps writes (key order
included)."""

import json

import pytest

from orvanta.commands import core as c
from orvanta.runtime.intent_mapper import IntentMapper
from orvanta.runtime.queue import FlowContext

SWITCH_ID = "com.quenza.consumer.quenzahome:id/switch_wifi_connection"
POSITIVE_ID = "com.quenza.consumer.quenzahome:id/btnPositive"

UP = '{"action": "swipe", "startX": 500, "startY": 500, "endX": 500, "endY": 1500, "duration": 500}'
DOWN = '{"action": "swipe", "startX": 500, "startY": 1500, "endX": 500, "endY": 500, "duration": 500}'


class NotARecord:
    target = "Login"


@pytest.fixture(autouse=True)
def _no_agent_settings(agent_env):
    pass


@pytest.fixture
def mapper():
    return IntentMapper()


def as_json(result):
    return json.dumps(result)


@pytest.mark.parametrize("command, expected", [
    (c.LaunchAppCommand("com.example.app"), '{"action": "open_app", "packageName": "com.example.app"}'),
    (c.TapCommand("Login"), '{"action": "tap_text", "text": "Login"}'),
    (c.TapCommand(SWITCH_ID), '{"action": "tap_coordinates", "x": 918, "y": 1068}'),
    (c.TapCommand(POSITIVE_ID), '{"action": "tap_text", "text": "Yes"}'),
    (c.TapCommand(SWITCH_ID.upper()), json.dumps({"action": "tap_text", "text": SWITCH_ID.upper()})),
    (c.FillCommand("Email", "alice"),
     '[{"action": "tap_text", "text": "Email"}, {"action": "type_text", "value": "alice"}]'),
    (c.FillCommand(SWITCH_ID, "x"),
     json.dumps([{"action": "tap_text", "text": SWITCH_ID}, {"action": "type_text", "value": "x"}])),
    (c.FillFocusedCommand("héllo"), '{"action": "type_text", "value": "h\\u00e9llo"}'),
    (c.SendKeysCommand("abc"), '{"action": "type_text", "value": "abc"}'),
    (c.SwipeCommand(1, 2, 3, 4, 250),
     '{"action": "swipe", "startX": 1, "startY": 2, "endX": 3, "endY": 4, "duration": 250}'),
    (c.SwipeCommand(1.5, "2", 3, 4), '{"action": "swipe", "startX": 1.5, "startY": "2", "endX": 3, "endY": 4, '
                                     '"duration": 300}'),
    (c.VisibleCommand("Welcome"), '{"action": "verify_text", "text": "Welcome"}'),
    (c.VisibleCommand("updated successfully"), '{"action": "wait", "seconds": 2}'),
    (c.VisibleCommand("Updated successfully"), '{"action": "verify_text", "text": "Updated successfully"}'),
    (c.VisibleCommand(POSITIVE_ID), '{"action": "wait", "seconds": 1}'),
    (c.WaitElementCommand("Spinner", "gone", 10), '{"action": "wait", "seconds": 3}'),
    (c.WaitElementCommand("Spinner", "gone", 0), '{"action": "wait", "seconds": 1}'),
    (c.WaitElementCommand("Spinner", "gone", 2.9), '{"action": "wait", "seconds": 2}'),
    (c.WaitElementCommand("updated successfully", "gone", 30), '{"action": "wait", "seconds": 3}'),
    (c.WaitElementCommand("Home", "visible", 10), '{"action": "verify_text", "text": "Home"}'),
    (c.WaitElementCommand("Home", "clickable", "not a number"), '{"action": "verify_text", "text": "Home"}'),
    (c.WaitElementCommand(POSITIVE_ID, "clickable", 10), '{"action": "wait", "seconds": 1}'),
    (c.WaitElementCommand("Home", "GONE", 10), '{"action": "verify_text", "text": "Home"}'),
    (c.WaitCommand("any", 0), '{"action": "wait", "seconds": 1}'),
    (c.WaitCommand("any", 30), '{"action": "wait", "seconds": 30}'),
    (c.WaitCommand("any", 2.9), '{"action": "wait", "seconds": 2}'),
    (c.WaitCommand("any", -5), '{"action": "wait", "seconds": 1}'),
    (c.WaitCommand("any", "7"), '{"action": "wait", "seconds": 7}'),
    (c.LoaderWaitCommand(30), '{"action": "wait", "seconds": 3}'),
    (c.LoaderWaitCommand(2), '{"action": "wait", "seconds": 2}'),
    (c.LoaderWaitCommand(0), '{"action": "wait", "seconds": 1}'),
    (c.PageReadyCommand(30), '{"action": "wait", "seconds": 3}'),
    (c.PageReadyCommand(0), '{"action": "wait", "seconds": 1}'),
    (c.ScrollToCommand("Terms", "up"), f'[{UP}, {{"action": "verify_text", "text": "Terms"}}]'),
    (c.ScrollToCommand("Terms", "down"), f'[{DOWN}, {{"action": "verify_text", "text": "Terms"}}]'),
    (c.ScrollToCommand("Terms", "UP"), f'[{DOWN}, {{"action": "verify_text", "text": "Terms"}}]'),
    (c.ShellCommand("sleep"), '{"action": "wait", "seconds": 1}'),
    (c.ShellCommand("sleep 2.9"), '{"action": "wait", "seconds": 2}'),
    (c.ShellCommand("  sleep \t 4  "), '{"action": "wait", "seconds": 4}'),
    (c.ShellCommand("sleep 3 now"), '{"action": "wait", "seconds": 3}'),
    (c.ShellCommand("sleep 0.5"), '{"action": "wait", "seconds": 0}'),
    (c.ShellCommand("sleep 90"), '{"action": "wait", "seconds": 90}'),
    (c.ShellCommand("Sleep 4"), "null"),
    (c.ShellCommand("ls -l"), "null"),
    (c.ShellCommand("   "), "null"),
    # A sleep that is not a plain non-negative finite number of seconds has no step (the runner skips it).
    (c.ShellCommand("sleep soon"), "null"),
    (c.ShellCommand("sleep nan"), "null"),
    (c.ShellCommand("sleep inf"), "null"),
    (c.ShellCommand("sleep 1e309"), "null"),
    (c.ShellCommand("sleep -5"), "null"),
    (c.ShellCommand("sleep -0"), "null"),
    (c.ShellCommand("sleep 1; reboot"), "null"),
    (c.ShellCommand("sleep 1_000"), "null"),
    (c.ShellCommand("sleep ３"), "null"),
    (c.ShellCommand("sleep \udc80"), "null"),
    (c.ShellCommand("sleep ."), "null"),
    (c.ShellCommand("sleep 1e"), "null"),
    (c.ShellCommand(None), "null"),
    (c.ShellCommand("sleep +2"), '{"action": "wait", "seconds": 2}'),
    (c.ShellCommand("sleep .5"), '{"action": "wait", "seconds": 0}'),
    (c.ShellCommand("sleep 3."), '{"action": "wait", "seconds": 3}'),
    (c.ShellCommand("sleep 1.5E1"), '{"action": "wait", "seconds": 15}'),
    (c.BackCommand(), '{"action": "press_back"}'),
    (c.HomeCommand(), '{"action": "press_home"}'),
    (c.PressKeyCommand(4), '{"action": "press_back"}'),
    (c.PressKeyCommand("BACK"), '{"action": "press_back"}'),
    (c.PressKeyCommand("3"), '{"action": "press_home"}'),
    (c.PressKeyCommand("HOME"), '{"action": "press_home"}'),
    (c.PressKeyCommand("enter"), "null"),
    (c.PressKeyCommand(66), "null"),
    (c.DoubleTapCommand("Login"), "null"),
    (c.CloseAppCommand("com.example.app"), "null"),
    (NotARecord(), "null"),
    (None, "null"),
])
def test_command_becomes_its_json_steps(mapper, command, expected):
    assert as_json(mapper.translate(command)) == expected


@pytest.mark.parametrize("variables, target, expected", [
    # Icon position set: home, a pause, the icon, time to start.
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="1200"), "settings",
     [{"action": "press_home"}, {"action": "wait", "seconds": 1},
      {"action": "tap_coordinates", "x": 540, "y": 1200}, {"action": "wait", "seconds": 5}]),
    # The drawer opened first when asked for with "1" (not with "true"), a closing tap after the start.
    (dict(APP_NAME="Settings", APP_X=" 540 ", APP_Y="1200\n", APP_DRAWER="1"), "Settings",
     [{"action": "press_home"}, {"action": "wait", "seconds": 1},
      {"action": "swipe", "startX": 500, "startY": 1900, "endX": 500, "endY": 400, "duration": 500},
      {"action": "wait", "seconds": 1},
      {"action": "tap_coordinates", "x": 540, "y": 1200}, {"action": "wait", "seconds": 5}]),
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="1200", APP_DRAWER="true"), "SETTINGS",
     [{"action": "press_home"}, {"action": "wait", "seconds": 1},
      {"action": "tap_coordinates", "x": 540, "y": 1200}, {"action": "wait", "seconds": 5}]),
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="1200", APP_DRAWER="1", CLOSE_X="1000", CLOSE_Y="80"),
     "settings",
     [{"action": "press_home"}, {"action": "wait", "seconds": 1},
      {"action": "swipe", "startX": 500, "startY": 1900, "endX": 500, "endY": 400, "duration": 500},
      {"action": "wait", "seconds": 1},
      {"action": "tap_coordinates", "x": 540, "y": 1200}, {"action": "wait", "seconds": 5},
      {"action": "tap_coordinates", "x": 1000, "y": 80}, {"action": "wait", "seconds": 1}]),
    # One closing coordinate alone is not a closing tap (and is not parsed).
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="1200", CLOSE_X="not a number"), "settings",
     [{"action": "press_home"}, {"action": "wait", "seconds": 1},
      {"action": "tap_coordinates", "x": 540, "y": 1200}, {"action": "wait", "seconds": 5}]),
    # No icon position: the package is launched, or the text tapped when there is no package either.
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="", APP_PACKAGE="com.android.settings"), "settings",
     {"action": "open_app", "packageName": "com.android.settings"}),
    (dict(APP_NAME="Settings", APP_X="540", APP_PACKAGE=""), "settings",
     {"action": "tap_text", "text": "settings"}),
    # The whole texts must match, in Unicode lower case.
    (dict(APP_NAME="Settings", APP_PACKAGE="com.android.settings"), "Settings app",
     {"action": "tap_text", "text": "Settings app"}),
    (dict(APP_NAME="ÉCRAN", APP_PACKAGE="com.example.ecran"), "écran",
     {"action": "open_app", "packageName": "com.example.ecran"}),
    (dict(APP_NAME="", APP_PACKAGE="com.example"), "", {"action": "tap_text", "text": ""}),
    # Not the app: the variables are not even parsed.
    (dict(APP_NAME="Settings", APP_X="x", APP_Y="y"), "Login", {"action": "tap_text", "text": "Login"}),
    # A known resource id wins over the app name.
    (dict(APP_NAME=SWITCH_ID, APP_PACKAGE="com.example"), SWITCH_ID,
     {"action": "tap_coordinates", "x": 918, "y": 1068}),
])
def test_tap_on_the_app_name_launches_the_app_as_the_environment_says(mapper, agent_env, variables, target,
                                                                      expected):
    agent_env(**variables)
    assert as_json(mapper.translate(c.TapCommand(target))) == json.dumps(expected)


def test_the_environment_is_read_at_every_tap(mapper, agent_env):
    agent_env(APP_NAME="Maps", APP_PACKAGE="com.maps")
    first = mapper.translate(c.TapCommand("Maps"))
    agent_env(APP_NAME="Mail")
    second = mapper.translate(c.TapCommand("Maps"))
    assert (first, second) == ({"action": "open_app", "packageName": "com.maps"},
                               {"action": "tap_text", "text": "Maps"})


@pytest.mark.parametrize("variables, command, error", [
    (dict(APP_NAME="Settings", APP_X="540px", APP_Y="1200"), c.TapCommand("Settings"), ValueError),
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="12.5"), c.TapCommand("Settings"), ValueError),
    (dict(APP_NAME="Settings", APP_X="540", APP_Y="1200", CLOSE_X="10", CLOSE_Y="ten"),
     c.TapCommand("Settings"), ValueError),
    ({}, c.WaitCommand("any", "2.9"), ValueError),
    ({}, c.LoaderWaitCommand("soon"), ValueError),
    ({}, c.PageReadyCommand(None), TypeError),
    ({}, c.WaitElementCommand("Spinner", "gone", "ten"), ValueError),
])
def test_values_that_are_not_numbers_fail_the_translation(mapper, agent_env, variables, command, error):
    agent_env(**variables)
    with pytest.raises(error):
        mapper.translate(command)
    context = FlowContext()
    context.add_command(c.TapCommand("Login"))
    context.add_command(command)
    with pytest.raises(error):
        mapper.translate_flow(context)


def test_a_queue_becomes_one_flat_list_of_steps(mapper):
    context = FlowContext()
    assert mapper.translate_flow(context) == []
    for command in (c.TapCommand("Login"), c.ShellCommand("ls -l"), c.FillCommand("Email", "alice"),
                    c.DoubleTapCommand("x"), c.ScrollToCommand("Terms", "up")):
        context.add_command(command)
    assert json.dumps(mapper.translate_flow(context)) == (
        '[{"action": "tap_text", "text": "Login"}, {"action": "tap_text", "text": "Email"}, '
        f'{{"action": "type_text", "value": "alice"}}, {UP}, {{"action": "verify_text", "text": "Terms"}}]')
    assert len(context.commands) == 5  # the queue is only read


def test_every_result_is_made_of_new_step_objects(mapper):
    first = mapper.translate(c.TapCommand(POSITIVE_ID))
    first["text"] = "changed"
    assert mapper.translate(c.TapCommand(POSITIVE_ID)) == {"action": "tap_text", "text": "Yes"}
    assert mapper._translate_known_resource_verify(POSITIVE_ID) is not mapper._translate_known_resource_verify(
        POSITIVE_ID)


@pytest.mark.parametrize("target, tap, verify", [
    (SWITCH_ID, {"action": "tap_coordinates", "x": 918, "y": 1068}, None),
    (POSITIVE_ID, {"action": "tap_text", "text": "Yes"}, {"action": "wait", "seconds": 1}),
    ("updated successfully", None, {"action": "wait", "seconds": 2}),
    ("Login", None, None),
    (None, None, None),
])
def test_known_targets(mapper, target, tap, verify):
    assert mapper._translate_known_resource_tap(target) == tap
    assert mapper._translate_known_resource_verify(target) == verify


def test_a_subclass_changes_taps_checks_and_whole_flows_through_its_own_methods():
    class Custom(IntentMapper):
        def _translate_known_resource_tap(self, target):
            return {"action": "tap_coordinates", "x": 1, "y": 2} if target == "OK" else None

        def _translate_known_resource_verify(self, target):
            return {"action": "wait", "seconds": 9} if target == "Done" else None

        def translate(self, command):
            if isinstance(command, c.HomeCommand):
                return None
            return super().translate(command)

    mapper = Custom()
    context = FlowContext()
    for command in (c.TapCommand("OK"), c.HomeCommand(), c.VisibleCommand("Done"),
                    c.WaitElementCommand("Done", "visible", 3)):
        context.add_command(command)
    assert mapper.translate_flow(context) == [{"action": "tap_coordinates", "x": 1, "y": 2},
                                              {"action": "wait", "seconds": 9}, {"action": "wait", "seconds": 9}]
