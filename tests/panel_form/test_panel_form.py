"""PanelForm on a recording Mobile: pass-throughs, the screen check, navigation and the dialog handles."""

import pytest

from orvanta.api.panel_form import PanelForm, WrongScreenError

# (operation, positional arguments, keyword arguments, the call the Mobile receives)
PASS_THROUGHS = [
    ("tap", ("Login",), {}, ("tap", ("Login",), {})),
    ("fill", ("Username", "alice"), {}, ("fill", ("Username", "alice"), {})),
    ("fill", (), {"target": "Username", "text": "alice"}, ("fill", ("Username", "alice"), {})),
    ("visible", ("Login",), {}, ("visible", ("Login",), {})),
    ("is_visible", ("Login",), {}, ("is_visible", ("Login",), {"timeout": 0})),
    ("is_enabled", ("Login", 3), {}, ("is_enabled", ("Login",), {"timeout": 3})),
    ("is_present", ("Login",), {"timeout": 2.5}, ("is_present", ("Login",), {"timeout": 2.5})),
    ("is_gone", ("Spinner",), {}, ("is_gone", ("Spinner",), {"timeout": 0})),
    ("is_checked", ("Remember me",), {}, ("is_checked", ("Remember me",), {"timeout": 0})),
    ("has_text", ("Welcome",), {}, ("has_text", ("Welcome",), {"timeout": 0})),
    ("has_text", (), {"text": "Welcome", "timeout": 4}, ("has_text", ("Welcome",), {"timeout": 4})),
    ("clear", ("Username",), {}, ("clear", ("Username",), {})),
    ("clear_text", ("Username",), {}, ("clear_text", ("Username",), {})),
    ("double_tap", ("Card",), {}, ("double_tap", ("Card",), {})),
    ("double_click", ("Card",), {}, ("double_click", ("Card",), {})),
    ("long_press", ("Card",), {}, ("long_press", ("Card", 1000), {})),
    ("long_press", ("Card",), {"duration": 2500}, ("long_press", ("Card", 2500), {})),
    ("press_key", ("Enter",), {}, ("press_key", ("Enter",), {})),
    ("press_key", (66,), {}, ("press_key", (66,), {})),
    ("send_keys", ("abc",), {}, ("send_keys", ("abc",), {})),
    ("type", (), {"value": "abc"}, ("type", ("abc",), {})),
    ("scroll_to_text", ("Item 40",), {}, ("scroll_to_text", ("Item 40", "down"), {})),
    ("scroll_to_element", ("Item 40",), {"direction": "up"}, ("scroll_to_element", ("Item 40", "up"), {})),
    ("swipe", (1, 2, 3, 4), {}, ("swipe", (1, 2, 3, 4, 300), {})),
    ("swipe", (1, 2, 3, 4, 50), {}, ("swipe", (1, 2, 3, 4, 50), {})),
    ("drag_and_drop", ("A", "B"), {}, ("drag_and_drop", ("A", "B"), {})),
    ("flick", (), {"x1": 1, "y1": 2, "x2": 3, "y2": 4}, ("flick", (1, 2, 3, 4), {})),
    ("wait_for_page_ready", (), {}, ("wait_for_page_ready", (30,), {})),
    ("wait_for_page_ready", (5,), {}, ("wait_for_page_ready", (5,), {})),
    ("wait_until_visible", ("Login",), {}, ("wait_until_visible", ("Login", 30), {})),
    ("wait_until_clickable", ("Login", 7), {}, ("wait_until_clickable", ("Login", 7), {})),
    ("wait_until_gone", ("Spinner",), {"timeout": 9}, ("wait_until_gone", ("Spinner", 9), {})),
    ("verify_text", ("Welcome, alice!",), {}, ("verify_text", ("Welcome, alice!",), {})),
    ("verify_contains_text", ("welcome",), {}, ("verify_contains_text", ("welcome",), {})),
    ("verify_element_present", ("Login",), {}, ("verify_element_present", ("Login",), {})),
    ("verify_element_not_present", ("Login",), {}, ("verify_element_not_present", ("Login",), {})),
    ("screenshot", (), {}, ("screenshot", (None,), {})),
    ("take_screenshot", ("after_login",), {}, ("take_screenshot", ("after_login",), {})),
    ("find_by_image_click", ("icons/cart.png",), {}, ("find_by_image_click", ("icons/cart.png", 0.8), {})),
    ("find_by_image_click", ("cart.png", 0.95), {}, ("find_by_image_click", ("cart.png", 0.95), {})),
    ("button", ("Login",), {}, ("button", ("Login",), {})),
    ("input", ("Username",), {}, ("input", ("Username",), {})),
    ("checkbox", ("Remember me",), {}, ("checkbox", ("Remember me",), {})),
    ("dropdown", ("Language",), {}, ("dropdown", ("Language",), {})),
] + [(name, (), {}, (name, (), {})) for name in (
    "hide_keyboard", "show_keyboard", "scroll_down", "scroll_up", "swipe_left", "swipe_right", "pinch", "zoom",
    "open_notifications", "open_quick_settings", "open_widgets", "capture_photo", "inspect")]

OWN_OPERATIONS = {"verify_on_screen", "go_back", "go_home", "wait_for_load", "verify_page_header"}


@pytest.fixture
def screen(mobile):
    form = PanelForm(mobile)
    mobile.calls.clear()
    return form


@pytest.mark.parametrize("operation, args, kwargs, expected", PASS_THROUGHS,
                         ids=[f"{row[0]}-{i}" for i, row in enumerate(PASS_THROUGHS)])
def test_pass_through_hands_the_call_to_the_mobile_and_returns_its_result(screen, mobile, operation, args, kwargs,
                                                                          expected):
    result = getattr(screen, operation)(*args, **kwargs)
    assert mobile.calls == [expected]
    assert result is mobile.results[-1]


def test_every_public_operation_is_a_pass_through_or_one_of_its_own():
    public = {name for name in vars(PanelForm) if not name.startswith("_") and callable(getattr(PanelForm, name))}
    assert public == {row[0] for row in PASS_THROUGHS} | OWN_OPERATIONS


def test_calls_go_to_the_mobile_held_at_call_time(screen, mobile):
    other = type(mobile)()
    screen.mobile = other
    screen.tap("Login")
    assert mobile.calls == [] and other.calls == [("tap", ("Login",), {})]


def test_errors_of_the_mobile_pass_unchanged(screen, mobile):
    error = AssertionError("Verification failed: Exact text 'x' not found on screen.")

    def fail(text):
        raise error

    mobile.verify_text = fail
    with pytest.raises(AssertionError) as raised:
        screen.verify_text("x")
    assert raised.value is error


def test_constructor_makes_the_five_dialog_handles_and_queues_nothing(mobile):
    form = PanelForm(mobile)
    assert form.mobile is mobile
    assert mobile.calls == [("button", (text,), {}) for text in ("OK", "Cancel", "Save", "Yes", "No")]
    handles = [form.ok, form.cancel, form.save, form.yes, form.no]
    assert handles == mobile.results
    assert list(vars(form)) == ["mobile", "ok", "cancel", "save", "yes", "no"]


@pytest.mark.parametrize("operation, mobile_operation", [("go_back", "press_back"), ("go_home", "press_home")])
def test_navigation_returns_the_screen_object(screen, mobile, operation, mobile_operation):
    assert getattr(screen, operation)() is screen
    assert getattr(getattr(screen, operation)(), operation)() is screen
    assert mobile.calls == [(mobile_operation, (), {})] * 3


@pytest.mark.parametrize("args, timeout", [((), 30), ((12,), 12)])
def test_wait_for_load_queues_the_page_ready_wait_and_returns_the_screen(screen, mobile, args, timeout):
    assert screen.wait_for_load(*args) is screen
    assert mobile.calls == [("wait_for_page_ready", (timeout,), {})]


@pytest.mark.parametrize("on_screen, outcome", [(True, None), (False, "Page header text 'Welcome' not found.")])
def test_verify_page_header(screen, mobile, on_screen, outcome):
    mobile.answers["has_text"] = on_screen
    if outcome is None:
        assert screen.verify_page_header("Welcome") is screen
    else:
        with pytest.raises(AssertionError) as raised:
            screen.verify_page_header("Welcome")
        assert str(raised.value) == outcome
    assert mobile.calls == [("has_text", ("Welcome",), {})]


class LoginScreen(PanelForm):
    SCREEN_IDENTIFIER = ".ui.LoginActivity"
    SCREEN_TITLE = "Sign in to continue"


class NoIdentity(PanelForm):
    SCREEN_IDENTIFIER = ""
    SCREEN_TITLE = ""


class TitleOnly(PanelForm):
    SCREEN_TITLE = "Sign in to continue"


class IdentifierOnly(PanelForm):
    SCREEN_IDENTIFIER = "LoginActivity"


# (screen class, activity reported, title visible, error message or None, Mobile calls made)
SCREEN_CHECKS = [
    (PanelForm, "x", True, None, []),
    (NoIdentity, "x", False, None, []),
    (LoginScreen, "com.orvanta.sample.ui.LoginActivity", True, None,
     [("current_screen_name", (), {}), ("is_visible", ("Sign in to continue",), {})]),
    (IdentifierOnly, "com.orvanta.sample.ui.LoginActivity", False, None, [("current_screen_name", (), {})]),
    (IdentifierOnly, "com.orvanta.sample.ui.loginactivity", True,
     "Expected to be on screen 'IdentifierOnly' (Activity: LoginActivity), but currently on "
     "'com.orvanta.sample.ui.loginactivity'", [("current_screen_name", (), {})]),
    (LoginScreen, "unknown", True,
     "Expected to be on screen 'LoginScreen' (Activity: .ui.LoginActivity), but currently on 'unknown'",
     [("current_screen_name", (), {})]),
    (LoginScreen, "com.orvanta.sample.ui.LoginActivity", False,
     "Expected to be on screen 'LoginScreen' with title/text 'Sign in to continue', but it was not visible on the "
     "screen.", [("current_screen_name", (), {}), ("is_visible", ("Sign in to continue",), {})]),
    (TitleOnly, "x", False,
     "Expected to be on screen 'TitleOnly' with title/text 'Sign in to continue', but it was not visible on the "
     "screen.", [("is_visible", ("Sign in to continue",), {})]),
    (TitleOnly, "x", True, None, [("is_visible", ("Sign in to continue",), {})]),
]


@pytest.mark.parametrize("screen_class, activity, title_visible, message, calls", SCREEN_CHECKS,
                         ids=[f"{row[0].__name__}-{i}" for i, row in enumerate(SCREEN_CHECKS)])
def test_verify_on_screen(mobile, screen_class, activity, title_visible, message, calls):
    screen = screen_class(mobile)
    mobile.calls.clear()
    mobile.answers.update(current_screen_name=activity, is_visible=title_visible)
    if message is None:
        assert screen.verify_on_screen() is screen
    else:
        with pytest.raises(WrongScreenError) as raised:
            screen.verify_on_screen()
        assert str(raised.value) == message
        assert type(raised.value).__bases__ == (Exception,)
    assert mobile.calls == calls


def test_screen_attributes_set_on_the_instance_count(mobile):
    screen = PanelForm(mobile)
    screen.SCREEN_IDENTIFIER = "HomeActivity"
    mobile.answers["current_screen_name"] = "unknown"
    with pytest.raises(WrongScreenError, match=r"^Expected to be on screen 'PanelForm' \(Activity: HomeActivity\)"):
        screen.verify_on_screen()


def test_a_subclass_keeps_python_behaviour(mobile):
    class Checkout(PanelForm):
        SCREEN_TITLE = "Checkout"

        def __init__(self, mobile):
            super().__init__(mobile)
            self.steps = []

        def tap(self, target):
            self.steps.append(target)
            return super().tap(target)

    screen = Checkout(mobile)
    screen.tap("Pay")
    assert screen.steps == ["Pay"] and ("tap", ("Pay",), {}) in mobile.calls
    assert isinstance(screen, PanelForm) and screen.ok is not None
