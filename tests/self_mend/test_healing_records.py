"""HealingResult and LocatorChain as value records."""

import dataclasses

import pytest

from orvanta.self_mend import HealingRegistry, HealingResult, LocatorChain, LocatorHealer, SelfHealingLocator, chain

FIELDS = dict(element=None, used_locator=None, original_locator=("id", "ok"), healed=False, attempts=2)


def test_healing_result_is_a_frozen_value_record():
    result = HealingResult(**FIELDS)
    assert result == HealingResult(None, None, ("id", "ok"), False, 2)
    assert hash(result) == hash(HealingResult(**FIELDS))
    assert {result, HealingResult(**FIELDS)} == {result}
    assert result != HealingResult(**{**FIELDS, "attempts": 3})
    assert repr(result) == ("HealingResult(element=None, used_locator=None, original_locator=('id', 'ok'), "
                            "healed=False, attempts=2)")
    assert result.__doc__ == "Outcome of a locator healing attempt."
    for change in (lambda: setattr(result, "healed", True), lambda: delattr(result, "attempts"),
                   lambda: setattr(result, "extra", 1)):
        with pytest.raises(dataclasses.FrozenInstanceError):
            change()
    assert not hasattr(result, "__dict__")


@pytest.mark.parametrize("args, kwargs", [((None, None, ("id", "ok"), False), {}), ((), {"element": None}),
                                          ((1, 2, 3, 4, 5, 6), {})])
def test_healing_result_needs_exactly_its_five_fields(args, kwargs):
    with pytest.raises(TypeError):
        HealingResult(*args, **kwargs)


def test_a_record_of_another_class_is_not_equal():
    class Other(tuple):
        pass

    assert HealingResult(**FIELDS) != tuple(FIELDS.values())
    assert HealingResult(**FIELDS).__eq__(Other(FIELDS.values())) is NotImplemented


def test_locator_chain_is_a_mutable_unhashable_record():
    login = LocatorChain(("id", "a"), ("id", "b"), ("xpath", "//b"), name="login")
    assert (login.primary, login.fallbacks, login.name) == (("id", "a"), (("id", "b"), ("xpath", "//b")), "login")
    assert login.all_locators == (("id", "a"), ("id", "b"), ("xpath", "//b"))
    assert login == chain(("id", "a"), ("id", "b"), ("xpath", "//b"), name="login")
    assert login != LocatorChain(("id", "a"), ("id", "b"), ("xpath", "//b"))
    assert repr(LocatorChain(("id", "a"))) == "LocatorChain(primary=('id', 'a'), fallbacks=(), name=None)"
    with pytest.raises(TypeError):
        hash(login)
    login.fallbacks = (("id", "c"),)
    assert login.all_locators == (("id", "a"), ("id", "c"))
    with pytest.raises(AttributeError):
        login.all_locators = ()


def test_registry_record_and_second_names():
    registry = HealingRegistry()
    assert registry == HealingRegistry()
    assert repr(registry) == "HealingRegistry(_chains={}, _heal_log=[])"
    with pytest.raises(TypeError):
        hash(registry)
    assert SelfHealingLocator is LocatorChain and LocatorHealer is HealingRegistry
