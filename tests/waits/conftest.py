import pytest
from driver_fakes import FakeDriver


@pytest.fixture
def driver():
    return FakeDriver()


@pytest.fixture
def waits_log(helper_log):
    """The messages of the orvanta.waits records of the test (all at debug level)."""
    records = helper_log("orvanta.waits")
    return lambda: [message for level, message in records() if level == "DEBUG"]
