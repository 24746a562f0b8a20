"""What the output console shows while a script line or a live action runs: the device engine's warnings, in
the warning colour after a line, which goes on; after a live action they mean that it failed, and show in the
error colour. On the simulated phone through the real adb client."""

import pytest

from test_output_console import lines_with_tags
from studio_fakes import StudioOnPhone, use_emulator_console


@pytest.fixture
def phone(sim_window, sim, tk_env):
    return StudioOnPhone(sim_window, sim, tk_env.dialogs)


def console_lines(window):
    return [(text, tags) for text, tags in lines_with_tags(window.output_console)
            if not text.startswith("Execution pointer set to line")]


def test_a_line_whose_element_is_not_found_shows_the_engine_warning(phone):
    window = phone.window
    phone.capture()
    window.record_log.delete("1.0", "end")
    window.record_log.insert("1.0", 'mobile.tap("Sign up")\nprint("next")\n')
    window.set_pointer(1)
    window.run_execution()
    phone.settle()
    assert console_lines(window) == [('>>> mobile.tap("Sign up")', "normal"),
                                     ("Could not find 'Sign up' after 5 scrolls.", "warning"),
                                     ('>>> print("next")', "normal"), ("next", "normal")]


def test_a_live_action_on_an_element_that_is_gone_fails_in_red(phone):
    window = phone.window
    phone.capture()
    phone.pick(lambda el: el["text"] == "Login")
    phone.sim.device().go_to("settings")  # the screen changed behind the picture, and the engine has seen it
    window.mobile._executor.adb.get_screen_hierarchy(force_refresh=True)
    window.action_tap()
    phone.settle()
    assert ("Could not find 'Login' after 5 scrolls.", "error") in console_lines(window)


def test_a_location_the_emulator_refuses_fails_in_red(phone, tk_env, emulator_console):
    window = phone.window
    console = emulator_console("error", sim=phone.sim)
    use_emulator_console(window, console)
    tk_env.dialogs.answer("askstring", "37.7749, -122.4194")
    window.action_location()
    phone.settle()
    failure = "Failed to update emulator location via telnet: the console answered: KO: bad GPS fix arguments"
    assert (failure, "error") in console_lines(window)
    assert not [line for line in console_lines(window) if line[1] == "warning"]
