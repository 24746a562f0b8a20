"""Screen objects end to end: subclasses written as the generator writes them drive the simulated phone through
a real Mobile, executor, engine and adb client."""

import pytest

from orvanta.api.mobile import Mobile
from orvanta.api.panel_form import PanelForm, WrongScreenError


class LoginScreen(PanelForm):
    SCREEN_IDENTIFIER = ".ui.LoginActivity"
    SCREEN_TITLE = "Sign in to continue"

    def enter_credentials(self, username, password):
        self.verify_on_screen()
        self.fill("Username", username)
        self.fill("Password", password)
        return self

    def submit(self):
        self.verify_on_screen()
        self.tap("Login")
        return self


class HomeScreen(PanelForm):
    SCREEN_IDENTIFIER = ".ui.HomeActivity"
    SCREEN_TITLE = "Welcome"

    def confirm_dialog(self):
        self.verify_on_screen()
        self.tap("Show Dialog")
        self.ok.tap()
        return self


@pytest.fixture
def mobile(project_dir, sim, fake_clock):
    # The engine's pauses and the page-ready wait run on the fake clock: the simulated phone answers at once.
    return Mobile()


def test_login_screen_object_signs_in_and_lands_on_the_home_screen(mobile, sim):
    device = sim.device()
    login = LoginScreen(mobile)
    assert mobile._context.commands == []

    login.enter_credentials("alice", "s3cret").submit()
    # submit's screen check ran the two fills; the tap waits in the queue until the next read
    assert device.screen == "login" and device.field("username") == "alice"
    assert [type(c).__name__ for c in mobile._context.commands] == ["TapCommand"]

    home = HomeScreen(mobile).wait_for_load(5)
    assert type(mobile._context.commands[-1]).__name__ == "PageReadyCommand"
    assert mobile._context.commands[-1].timeout == 5
    assert home.verify_on_screen() is home  # runs the queue: the tap, then the page-ready wait
    assert device.screen == "home" and mobile._context.commands == []
    assert home.verify_page_header("welcome, ALICE") is home
    assert home.has_text("Welcome, alice!") is True

    with pytest.raises(WrongScreenError) as raised:
        login.verify_on_screen()
    assert str(raised.value) == ("Expected to be on screen 'LoginScreen' (Activity: .ui.LoginActivity), but "
                                 "currently on 'com.orvanta.sample.ui.HomeActivity'")


def test_dialog_handles_and_navigation_reach_the_device(mobile, sim):
    device = sim.device()
    device.go_to("home")
    home = HomeScreen(mobile)
    home.confirm_dialog()
    mobile.execute()
    assert home.verify_contains_text("Dialog: OK") is mobile

    assert home.go_back() is home
    mobile.execute()
    with pytest.raises(WrongScreenError, match=r"^Expected to be on screen 'HomeScreen' \(Activity: \.ui\.HomeActivity\)"):
        home.verify_on_screen()


def test_a_failed_title_check_leaves_the_ran_steps_done(mobile, sim):
    class WrongTitle(PanelForm):
        SCREEN_IDENTIFIER = "LoginActivity"
        SCREEN_TITLE = "Create account"

    screen = WrongTitle(mobile)
    screen.fill("Username", "bob")
    with pytest.raises(WrongScreenError, match="with title/text 'Create account', but it was not visible"):
        screen.verify_on_screen()
    assert sim.device().field("username") == "bob"
    assert mobile._context.commands == []
