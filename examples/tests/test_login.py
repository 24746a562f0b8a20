"""Signing in to the sample app."""

LOGIN_ACTIVITY = "com.orvanta.sample.ui.LoginActivity"
HOME_ACTIVITY = "com.orvanta.sample.ui.HomeActivity"


def test_login_screen_shows_the_form(app):
    assert app.current_screen_name == LOGIN_ACTIVITY
    app.verify_element_present("Username").verify_element_present("Password")
    assert app.get_text("com.orvanta.sample:id/subtitle") == "Sign in to continue"

    login = app.button("Login")
    assert login.enabled()
    assert login.get_attribute("class") == "android.widget.Button"
    assert login.get_attribute("resource-id") == "com.orvanta.sample:id/login_button"
    assert not app.checkbox("Remember me").is_checked()
    app.screenshot("login_form")


def test_login_without_password_shows_an_error(app):
    app.input("Username").fill("ada")
    app.tap("Login")

    app.verify_text("Username and password are required")
    assert app.current_screen_name == LOGIN_ACTIVITY
    app.screenshot("login_error")


def test_login_opens_the_home_screen(signed_in):
    assert signed_in.current_screen_name == HOME_ACTIVITY
    signed_in.verify_contains_text("welcome, ADA")
    signed_in.verify_element_not_present("Sign in to continue")
    for button in ["Items", "Settings", "Logout"]:
        assert signed_in.is_visible(button)
    signed_in.screenshot("home")


def test_logout_returns_to_the_login_screen(signed_in):
    signed_in.tap("Logout")

    assert signed_in.is_gone("Welcome, ada!", timeout=5)
    signed_in.verify_text("Sign in to continue")
