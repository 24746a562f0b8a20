"""A screen that could not be read never proves an element absent: absence checks poll on and then fail (or
answer False, or warn) saying so; presence checks fail as before. The real engine and adb client against the
simulated phone, whose dump is spoilt while "Login" is on the screen."""

import pytest

from orvanta.runtime.device_runner import ADBRuntime


def spoil(fault):
    def apply(sim):
        if fault == "dump_fails":
            sim.faults.dump_fails = True
        else:
            sim.faults.dump_output = fault

    return apply


# (fault, the reason the messages give, up to where it depends on the parser's words)
UNREADABLE = [
    ("dump_fails", "the dump failed: ERROR: could not get idle state.)"),
    ("empty", "the dump was empty)"),
    ("cut", "the dump is not readable XML: "),
    ("garbled", "the dump is not readable XML: "),
    ("null_root", "the dump failed: ERROR: null root node returned by UiTestAutomationBridge.)"),
]


@pytest.fixture
def phone(sim, project_dir, instant_pauses):
    from orvanta.api.mobile import Mobile

    return Mobile()


@pytest.mark.parametrize("fault, reason", UNREADABLE, ids=[row[0] for row in UNREADABLE])
def test_absence_checks_on_an_unreadable_screen_fail_saying_so(phone, sim, logs, instant_pauses, fault, reason):
    spoil(fault)(sim)
    unreadable = "the screen could not be read (" + reason

    with pytest.raises(AssertionError) as failure:
        phone.verify_element_not_present("Login", timeout=1)
    assert str(failure.value).startswith("Verification failed: Element 'Login' was not shown absent: " + unreadable)

    def warnings(opening):
        return [m for level, m in logs if level == "WARNING" and m.startswith(opening)]

    assert phone.is_gone("Login", timeout=1) is False
    told = warnings("Could not tell whether")
    assert len(told) == 1 and told[0].startswith("Could not tell whether 'Login' is gone: " + unreadable)

    phone.wait_until_gone("Login", timeout=1).execute()  # a wait only warns
    timed_out = warnings("Wait timed out")
    assert len(timed_out) == 1 and timed_out[0].startswith("Wait timed out for 'Login' to be gone: " + unreadable)

    with pytest.raises(AssertionError, match=r"^Verification failed: Element 'Login' is not present\.$"):
        phone.verify_element_present("Login")
    assert phone.is_visible("Login") is False


def test_an_absence_check_reads_the_screen_afresh_after_an_unreadable_one(phone, sim):
    sim.device().go_to("home")
    engine = phone._executor.adb
    engine.cache_ttl = 3.0  # an unreadable dump is not held for the next attempt
    sim.faults.dump_fails = True
    real = engine._run_adb

    def recovers_after_one_dump(args):
        record = real(args)
        if args[:3] == ["shell", "uiautomator", "dump"]:
            sim.faults.dump_fails = False
        return record

    engine._run_adb = recovers_after_one_dump
    assert phone.verify_element_not_present("Sign in to continue", timeout=2) is phone
    assert sum(1 for c in sim.journal_commands() if c.startswith("uiautomator dump")) == 2


@pytest.mark.parametrize("fault, reason", UNREADABLE, ids=[row[0] for row in UNREADABLE])
def test_the_engines_wait_for_gone_never_ends_on_an_unreadable_screen(sim, tmp_path, logs, instant_pauses, fault,
                                                                      reason):
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    spoil(fault)(sim)
    assert engine.wait_element("Login", condition="gone", timeout=2) is False
    assert logs[-1][1].startswith("Wait timed out for 'Login' to be gone: the screen could not be read (" + reason)


def test_a_readable_screen_has_no_read_failure(sim, tmp_path):
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    assert engine._screen_read_failure() is None  # nothing read yet
    engine.get_screen_hierarchy()
    assert engine._screen_read_failure() is None
    assert engine.wait_element("Sign in to continue", condition="gone", timeout=0.5) is False  # it is there
