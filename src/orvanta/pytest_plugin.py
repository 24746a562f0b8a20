"""pytest plugin of Orvanta: provides the `mobile` fixture to test functions.

One `Mobile` serves the whole run (each xdist worker has its own). Its executor opens one device session
when the first test asks for `mobile` and closes it when the run ends: opening a session empties the
screenshot folder, so a session per test or per flush would delete the evidence of the tests before.

Each test starts with an empty queue. When the test function returns, what it left queued is run as the
last part of the test, so a step that fails there (a phone that is gone, an adb run that does not answer)
fails the test itself; when it fails (or is skipped), its remaining records are dropped instead, so nothing
of it runs in the next test. Records that fixtures queue in their teardown run when `mobile` is torn down.

Nothing of the framework is imported until a test asks for `mobile`, so runs that do not use it need no
project configuration and no device.
"""

from __future__ import annotations

from collections.abc import Generator, Iterator
from typing import TYPE_CHECKING

import pytest

if TYPE_CHECKING:
    from pluggy import Result

    from orvanta.api.mobile import Mobile

_REPORTS = pytest.StashKey[dict[str, pytest.TestReport]]()


def pytest_configure(config: pytest.Config) -> None:
    # Loading the shared helpers makes the package's bound methods print as Python's own do, so a failed
    # `assert mobile.is_visible(...)` names the method in its report.
    import orvanta._common  # noqa: F401


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(
        item: pytest.Item, call: pytest.CallInfo[None]) -> Generator[None, Result[pytest.TestReport], None]:
    # Keeps each phase's report on the test item, so the fixture's teardown knows how the test went.
    outcome = yield
    report = outcome.get_result()
    item.stash.setdefault(_REPORTS, {})[report.when] = report


@pytest.hookimpl(wrapper=True)
def pytest_runtest_call(item: pytest.Item) -> Generator[None, None, None]:
    # Runs only when the test function returned: its queue is run as part of the test. Only the plugin's own
    # `mobile` (a project may define a fixture of that name for something else).
    result = yield
    funcargs = getattr(item, "funcargs", {})
    shared: Mobile | None = funcargs.get("_orvanta_session_mobile")
    own = funcargs.get("mobile") is shared
    if shared is not None and own:
        shared.execute()
    return result


@pytest.fixture(scope="session")
def _orvanta_session_mobile(request: pytest.FixtureRequest) -> Iterator[Mobile]:
    from orvanta.api.mobile import Mobile
    from orvanta.cli import session_problem

    # A run that cannot reach its device stops here, with what `orvanta doctor` says about it, rather than
    # failing each test on its first device command.
    problem = session_problem()
    if problem is not None:
        message = f"orvanta: {problem.message()}\n(`orvanta doctor` checks the whole set-up)"
        request.session.shouldstop = message
        pytest.fail(message, pytrace=False)
    mobile = Mobile()
    executor = mobile._executor
    executor.start_session()
    try:
        yield mobile
    finally:
        executor.stop_session()


@pytest.fixture
def mobile(request: pytest.FixtureRequest, _orvanta_session_mobile: Mobile) -> Mobile:
    """The run's `Mobile`, with an empty queue; what the test queues runs at its end, as part of the test."""
    shared = _orvanta_session_mobile
    shared._context.clear()

    def finish() -> None:
        try:
            call = request.node.stash.get(_REPORTS, {}).get("call")
            if call is not None and call.passed and shared._context.commands:
                shared.execute()
        finally:
            shared._context.clear()

    request.addfinalizer(finish)
    return shared
