import pytest
from driver_fakes import FakeDriver, FakeElement


@pytest.fixture
def driver():
    """Finds ('id', 'ok') and ('css selector', '#ok'); misses everything else."""
    fake = FakeDriver()
    fake.elements[("id", "ok")] = FakeElement("OK")
    fake.elements[("css selector", "#ok")] = FakeElement("OK by css")
    return fake


@pytest.fixture
def mend_log(helper_log):
    """(level name, message) of the orvanta.self_mend records of the test."""
    return helper_log("orvanta.self_mend")
