"""Fixtures of the example suite: the sample app started fresh, and a signed-in user."""

import pytest

APP = "com.orvanta.sample"


@pytest.fixture
def app(mobile):
    """The sample app on its login screen, started from a clean state."""
    mobile.close_app(APP).clear_app_data(APP).launch_app(APP)
    mobile.verify_text("Sign in to continue", timeout=10)
    return mobile


@pytest.fixture
def signed_in(app):
    """The sample app on its home screen, signed in as ada."""
    app.below("Sign in to continue").input().fill("ada")
    app.fill("Password", "s3cret pass")
    app.tap("Login")
    app.verify_text("Welcome, ada!", timeout=10)
    return app
