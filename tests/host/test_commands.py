import inspect

import pytest

from orvanta.commands import core

RECORD_CLASSES = [getattr(core, name) for name in core.__all__ if name != "Command"]


def test_every_record_class_derives_directly_from_command():
    # A flat hierarchy: no record class is an instance of another record class, so the first-match dispatch
    # cannot send a record to the wrong branch.
    assert len(RECORD_CLASSES) == 57
    for cls in RECORD_CLASSES:
        assert cls.__bases__ == (core.Command,)
    for cls in RECORD_CLASSES:
        record = cls(*[None] * len(inspect.signature(cls).parameters))
        assert [other for other in RECORD_CLASSES if isinstance(record, other)] == [cls]


@pytest.mark.parametrize(
    "cls, args, fields",
    [
        (core.GrantPermissionsCommand, ("pkg", ["CAMERA"]), {"package": "pkg", "permissions": ["CAMERA"]}),
        (core.FillCommand, ("user", "a b"), {"target": "user", "value": "a b"}),
        (core.SwipeCommand, (1, 2, 3, 4, 500), {"x1": 1, "y1": 2, "x2": 3, "y2": 4, "duration": 500}),
        (core.WaitElementCommand, ("x", "gone", 5), {"target": "x", "condition": "gone", "timeout": 5}),
        (core.SetLocationCommand, (1.5, -2.0), {"latitude": 1.5, "longitude": -2.0}),
        (core.ImageClickCommand, ("t.png", 0.9), {"template_path": "t.png", "threshold": 0.9}),
        (core.ElementScreenshotCommand, ("logo",), {"target": "logo", "name": None}),
        (core.SelectCommand, ("spin",), {"target": "spin", "option": None, "index": None}),
        (core.NetworkCaptureCommand, (), {"active": True, "path": None}),
        (core.MultiTouchCommand, ([(1, 2)], 300), {"points": [(1, 2)], "duration": 300}),
        (
            core.RelationalCommand,
            ("Name", "below", None, "EditText", "tap"),
            {"anchor": "Name", "relation": "below", "target_text": None, "target_type": "EditText",
             "action": "tap", "value": None},
        ),
    ],
)
def test_fields_in_order_by_position(cls, args, fields):
    record = cls(*args)
    assert {name: getattr(record, name) for name in fields} == fields
    assert cls(**fields) == record


def test_values_are_stored_unchanged_without_copy():
    permissions = ["a"]
    record = core.GrantPermissionsCommand(None, permissions)
    assert record.permissions is permissions
    assert core.ADBCommand().args == [] and core.ADBCommand().args is not core.ADBCommand().args


def test_records_of_different_classes_never_compare_equal():
    assert core.TapCommand("x") == core.TapCommand("x")
    assert core.TapCommand("x") != core.DoubleTapCommand("x")
