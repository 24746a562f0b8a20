"""A type checker reads the screen objects and the driver-side helpers from their stubs: a typed page module
checks clean, and misuse is flagged."""

CLEAN = """
    from pathlib import Path

    from orvanta.api.mobile import ElementAPI, Mobile
    from orvanta.api.panel_form import PanelForm
    from orvanta.form_shell import BaseWindow, FormShell
    from orvanta.self_mend import HealingRegistry, HealingResult, LocatorChain, chain
    from orvanta.visual import ScreenshotDiff, VisualTester, compare_screenshots
    from orvanta.waits import Locator, Waiter

    class LoginScreen(PanelForm):
        SCREEN_IDENTIFIER = ".ui.LoginActivity"
        SCREEN_TITLE = "Sign in to continue"

        def sign_in(self, user: str) -> "LoginScreen":
            self.verify_on_screen().fill("Username", user).tap("Login")
            handle: ElementAPI = self.ok
            return self.wait_for_load(5)

    def driver_side(driver: object, mobile: Mobile) -> None:
        waiter = Waiter(driver, default_timeout=3.0)
        toast = waiter.for_android_toast("Saved")
        names: list[object] = waiter.for_all_visible([("id", "a"), ("id", "b")])
        gone: bool = waiter.for_invisibility(("id", "spinner"))
        registry = HealingRegistry()
        registry.register_simple("login", ("id", "login"), ("xpath", "//button"))
        result: HealingResult = registry.find("login", driver)
        used: Locator | None = result.used_locator
        count: int = registry.heal_count + result.attempts
        locators: tuple[Locator, ...] = chain(("id", "a"), name="a").all_locators
        diff: ScreenshotDiff = compare_screenshots("a.png", Path("b.png"), threshold=0.02)
        path: Path | None = diff.diff_image_path
        ratio: float = diff.diff_ratio
        snapshot = VisualTester(driver).assert_snapshot("home")
        page = FormShell(driver)
        page.waiter.for_presence(("id", "x"))
        window = BaseWindow(mobile).go_back()
        window.ok_button.tap()
"""

MISUSED = """
    from orvanta.self_mend import LocatorChain
    from orvanta.waits import Waiter

    def misuse(driver: object) -> None:
        Waiter(driver).for_presense(("id", "x"))
        healed: str = LocatorChain(("id", "a")).find(driver).healed
"""


def test_a_type_checker_reads_the_driver_side_helpers(type_check):
    errors, output = type_check(clean=CLEAN, misused=MISUSED)
    assert errors == [
        'misused.py:6: error: "Waiter" has no attribute "for_presense"; maybe "for_presence"?  [attr-defined]',
        'misused.py:7: error: Incompatible types in assignment (expression has type "bool", variable has type '
        '"str")  [assignment]',
    ], output
