"""Relational, dropdown, toggle and signature builders on a Mobile with a recording fake engine."""

import pytest

from orvanta.api.mobile import DropdownAPI, RelationalAPI, SignatureAPI, ToggleAPI
from orvanta.commands import core as c


def relational(**fields):
    return c.RelationalCommand(**fields)


@pytest.mark.parametrize("relation", ["below", "above", "left_of", "right_of"])
def test_relational_factories_make_an_unfiltered_builder_on_the_mobile(fake_mobile, relation):
    builder = getattr(fake_mobile, relation)("Username")

    assert type(builder) is RelationalAPI
    assert (builder.anchor, builder.relation, builder.target_text, builder.target_type) == (
        "Username", relation, None, None)
    assert builder._context is fake_mobile._context
    assert builder._mobile is fake_mobile
    assert fake_mobile._context.commands == []


@pytest.mark.parametrize(
    "build, expected",
    [
        (lambda m: m.below("Username").input().fill("bob"),
         [relational(anchor="Username", relation="below", target_text=None, target_type="EditText",
                     action="fill", value="bob")]),
        (lambda m: m.right_of("Price").text("12").tap(),
         [relational(anchor="Price", relation="right_of", target_text="12", target_type=None, action="tap")]),
        (lambda m: m.above("Footer").input().type("Switch").tap(),
         [relational(anchor="Footer", relation="above", target_type="Switch", action="tap")]),
        (lambda m: m.left_of("Label").type("Switch").input().tap(),
         [relational(anchor="Label", relation="left_of", target_type="EditText", action="tap")]),
        (lambda m: m.below("Title").text("Open").type("Button").tap(),
         [relational(anchor="Title", relation="below", target_text="Open", target_type="Button", action="tap")]),
    ],
    ids=["input-fill", "text-tap", "type-after-input", "input-after-type", "text-and-type"],
)
def test_relational_actions_queue_one_record_from_the_fields_and_return_the_mobile(fake_mobile, build, expected):
    assert build(fake_mobile) is fake_mobile
    assert fake_mobile._context.commands == expected
    assert fake_mobile._executor.calls == []


def test_relational_builder_queues_from_its_fields_at_each_call(fake_mobile):
    builder = fake_mobile.below("Header")
    builder.tap()
    builder.tap()
    builder.text("Next").fill("x")
    builder.tap()

    first, second, third, fourth = fake_mobile._context.commands
    assert first == second == relational(anchor="Header", relation="below", action="tap")
    assert first is not second
    assert third == relational(anchor="Header", relation="below", target_text="Next", action="fill", value="x")
    assert fourth == relational(anchor="Header", relation="below", target_text="Next", action="tap")


def test_relational_tap_passes_no_value(monkeypatch):
    calls = []

    class Context:
        def add_command(self, record):
            calls.append(record)

    monkeypatch.setattr(c, "RelationalCommand", lambda **kwargs: kwargs)
    assert RelationalAPI("A", "below", Context(), "the mobile").tap() == "the mobile"
    assert calls == [dict(anchor="A", relation="below", target_text=None, target_type=None, action="tap")]


@pytest.mark.parametrize(
    "answer, expected",
    [
        (None, None),
        ({}, None),
        ({"text": "Alice", "content-desc": "user name"}, "Alice"),
        ({"text": "", "content-desc": "user name"}, "user name"),
        ({"text": "", "content-desc": ""}, ""),
        ({"content-desc": "only desc"}, "only desc"),
        ({"class": "android.widget.TextView"}, None),
    ],
)
def test_relational_get_text_flushes_then_reads_text_or_description(fake_mobile, answer, expected):
    fake_mobile._executor.adb.answers["find_relative_element_data"] = answer
    fake_mobile.tap("Open")

    assert fake_mobile.below("Name").type("TextView").get_text() == expected
    assert fake_mobile._executor.calls == [
        ("execute", (c.TapCommand("Open"),), {}),
        ("find_relative_element_data", (),
         dict(anchor_text="Name", relation="below", target_type="TextView", target_text=None)),
    ]


def test_relational_get_text_lets_a_flush_error_through_without_asking_the_engine(fake_mobile):
    error = RuntimeError("device gone")
    fake_mobile._executor.fail_with = error
    with pytest.raises(RuntimeError) as raised:
        fake_mobile.below("Name").get_text()
    assert raised.value is error
    assert [call[0] for call in fake_mobile._executor.calls] == ["execute"]


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"option": "Blue"}, c.SelectCommand("Colour", "Blue", None)),
        ({"index": 2}, c.SelectCommand("Colour", None, 2)),
        ({"option": "Blue", "index": 0}, c.SelectCommand("Colour", "Blue", 0)),
        ({}, c.SelectCommand("Colour", None, None)),
    ],
    ids=["by-option", "by-index", "both", "neither"],
)
def test_dropdown_select_queues_one_select_record(fake_mobile, kwargs, expected):
    dropdown = fake_mobile.dropdown("Colour")
    assert type(dropdown) is DropdownAPI
    assert dropdown.select(**kwargs) is fake_mobile
    assert fake_mobile._context.commands == [expected]


def test_dropdown_select_takes_option_and_index_by_position(fake_mobile):
    fake_mobile.dropdown("Colour").select("Red", 1)
    assert fake_mobile._context.commands == [c.SelectCommand("Colour", "Red", 1)]


@pytest.mark.parametrize("factory", ["checkbox", "radio"])
@pytest.mark.parametrize(
    "action, expected",
    [
        ("check", c.SetCheckedCommand("Remember me", True)),
        ("uncheck", c.SetCheckedCommand("Remember me", False)),
        ("tap", c.TapCommand("Remember me")),
    ],
)
def test_toggle_actions_queue_without_reading_the_state(fake_mobile, factory, action, expected):
    toggle = getattr(fake_mobile, factory)("Remember me")
    assert type(toggle) is ToggleAPI
    assert (toggle.target, toggle._context, toggle._mobile) == ("Remember me", fake_mobile._context, fake_mobile)

    assert getattr(toggle, action)() is fake_mobile
    assert fake_mobile._context.commands == [expected]
    assert fake_mobile._executor.calls == []


@pytest.mark.parametrize(
    "timeout, readings, result, polls",
    [
        (0, [False], False, 1),
        (-1, [False], False, 1),
        (0, [True], True, 1),
        (1, [False, False, False, True], False, 3),
        (1, [False, 1, False], True, 2),
        (1.2, [False] * 5, False, 4),
        (5, [None, "", False, "checked"], "checked", 4),
    ],
)
def test_toggle_is_checked_polls_the_engine_with_a_flush_per_attempt(
        fake_mobile, fake_clock, timeout, readings, result, polls):
    answers = iter(readings)
    engine = fake_mobile._executor.adb
    engine.answers["is_checked"] = lambda target: next(answers)
    fake_mobile.tap("Settings")

    assert fake_mobile.checkbox("Wi-Fi").is_checked(timeout=timeout) is bool(result)
    calls = fake_mobile._executor.calls
    assert [name for name, *_ in calls] == ["execute", "is_checked"] * polls
    assert [args for name, args, _ in calls if name == "is_checked"] == [("Wi-Fi",)] * polls
    assert calls[0][1] == (c.TapCommand("Settings"),)
    assert fake_clock.sleeps == [0.5] * (polls - 1)


def test_signature_builder_targets_then_draws_on_the_mobile_queue(fake_mobile):
    signature = fake_mobile.signature
    assert type(signature) is SignatureAPI
    assert signature is fake_mobile.signature
    assert signature._context is fake_mobile._context
    assert signature._target is None

    assert signature.draw() is signature
    assert signature.on("Signature pad") is signature
    fake_mobile.tap("Clear")
    assert signature.draw().draw() is signature

    assert fake_mobile._context.commands == [
        c.DrawSignatureCommand(None),
        c.TapCommand("Clear"),
        c.DrawSignatureCommand("Signature pad"),
        c.DrawSignatureCommand("Signature pad"),
    ]
    assert signature._target == "Signature pad"


def test_builders_made_by_hand_append_to_the_given_queue(fake_mobile):
    from orvanta.runtime.queue import FlowContext

    other = FlowContext()
    SignatureAPI(other).on("x").draw()
    ToggleAPI("Box", other, fake_mobile).check()
    assert other.commands == [c.DrawSignatureCommand("x"), c.SetCheckedCommand("Box", True)]
    assert fake_mobile._context.commands == []
