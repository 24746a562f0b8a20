import pytest
from loguru import logger

# The simulated device's fixtures (sim, project_dir, recording_adb, ...) for every suite.
pytest_plugins = ["devicesim.fixtures"]


@pytest.fixture
def logs():
    """(level, message) of every loguru record made during the test, in order."""
    records = []
    sink = logger.add(lambda m: records.append((m.record["level"].name, m.record["message"])), level="DEBUG")
    yield records
    logger.remove(sink)
