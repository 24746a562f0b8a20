import logging
import os
import threading
import time

# nanobind's report of instances alive at exit stays on for the test session and the processes it starts.
os.environ["ORVANTA_LEAK_WARNINGS"] = "1"

import pytest
from loguru import logger

# The simulated device's fixtures (sim, project_dir, recording_adb, ...), the Tk harness (xdisplay,
# tk_env, tk_root, dialogs) and the loopback HTTP stand-ins (stand_in, refused_url) for every suite.
pytest_plugins = ["devicesim.fixtures", "tests.tk_harness", "tests.stand_in_http"]


@pytest.fixture
def logs():
    """(level, message) of every loguru record made during the test, in order."""
    records = []
    sink = logger.add(lambda m: records.append((m.record["level"].name, m.record["message"])), level="DEBUG")
    yield records
    logger.remove(sink)


@pytest.fixture
def helper_log(caplog):
    """helper_log("orvanta.visual") gives a function that lists (level name, message) of that logging logger's
    records made during the test, debug level included (the test helpers log through `logging`)."""

    def of(name):
        caplog.set_level(logging.DEBUG, logger=name)
        return lambda: [(r.levelname, r.getMessage()) for r in caplog.records if r.name == name]

    return of


class FakeClock:
    """time.sleep records its pauses, moves the clock on and returns at once. With `tick` set, every
    monotonic reading also moves it on, so time-outs counted on it run out without waiting; `on_sleep`
    is called with each pause (to let another process catch up)."""

    def __init__(self):
        self.now = 1_700_000_000.0
        self.sleeps = []
        self.tick = 0.0
        self.on_sleep = None

    def advance(self, seconds):
        self.now += seconds

    def sleep(self, seconds):
        self.sleeps.append(seconds)
        self.now += seconds
        if self.on_sleep is not None:
            self.on_sleep(seconds)

    def time(self):
        return self.now

    def monotonic(self):
        self.now += self.tick
        return self.now


@pytest.fixture
def recording_engine():
    """A fresh RecordingEngine class (tests/recording_engine.py) with its own `made` list."""
    from recording_engine import RecordingEngine

    return type("RecordingEngine", (RecordingEngine,), {"made": []})


def _install_clock(monkeypatch, clock):
    for name in ("time", "monotonic", "sleep"):
        monkeypatch.setattr(time, name, getattr(clock, name))
    return clock


@pytest.fixture
def fake_clock(monkeypatch):
    """A FakeClock installed as time.time, time.monotonic and time.sleep for the whole test."""
    return _install_clock(monkeypatch, FakeClock())


class InstantPauses:
    """time.sleep returns at once and moves time.time and time.monotonic on by the pause, on top of the real
    clock: for tests whose threads, Tk loops or simulated phone need time to pass as well. `pauses` lists the
    pauses asked for, from every thread; with `real_wait` set, each pause also waits up to that many seconds
    for real (to let threads interleave)."""

    def __init__(self):
        self.pauses = []
        self.real_wait = 0.0
        self._ahead = 0.0
        self._lock = threading.Lock()
        self._time, self._monotonic, self._sleep = time.time, time.monotonic, time.sleep

    def sleep(self, seconds):
        with self._lock:
            self.pauses.append(seconds)
            self._ahead += seconds
        if self.real_wait:
            self._sleep(min(seconds, self.real_wait))

    def time(self):
        return self._time() + self._ahead

    def monotonic(self):
        return self._monotonic() + self._ahead


@pytest.fixture
def instant_pauses(monkeypatch):
    """An InstantPauses installed as time.time, time.monotonic and time.sleep for the whole test."""
    return _install_clock(monkeypatch, InstantPauses())


@pytest.fixture
def agent_env(monkeypatch):
    """No VELMORA_AGENT_* variable from the outside; `agent_env(NAME=value, ...)` sets some (a value of None
    removes the variable)."""
    import os

    for name in list(os.environ):
        if name.startswith("VELMORA_AGENT_"):
            monkeypatch.delenv(name)

    def set_variables(**variables):
        for name, value in variables.items():
            if value is None:
                monkeypatch.delenv("VELMORA_AGENT_" + name, raising=False)
            else:
                monkeypatch.setenv("VELMORA_AGENT_" + name, value)

    return set_variables


# ---------------------------------------------------------------- a real WebDriver session for the driver-side helpers

class PageServer:
    """Serves HTML pages registered by the tests on a free loopback port, from a thread of its own."""

    def __init__(self):
        import http.server
        import threading

        pages = self.pages = {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = pages.get(self.path)
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.end_headers()
                self.wfile.write((body or "not found").encode("utf-8"))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self, html):
        path = f"/page{len(self.pages)}.html"
        self.pages[path] = html
        return f"http://127.0.0.1:{self.server.server_address[1]}{path}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


@pytest.fixture(scope="session")
def browser():
    """Headless Chromium through chromedriver, one per test process, closed at the end; the tests that use it
    are skipped, with the reason, only when the browser cannot start."""
    import shutil

    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service

    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    chromedriver = shutil.which("chromedriver")
    if not chromium or not chromedriver:
        pytest.skip("Chromium could not start: chromium and chromedriver must be installed (scripts/setup.sh)")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     "--hide-scrollbars", "--force-device-scale-factor=1", "--window-size=400,300"):
        options.add_argument(argument)
    try:
        driver = webdriver.Chrome(options=options, service=Service(chromedriver))
    except WebDriverException as error:
        pytest.skip(f"Chromium could not start: {error.msg}")
    yield driver
    driver.quit()


@pytest.fixture(scope="session")
def page_server():
    server = PageServer()
    yield server
    server.close()


@pytest.fixture
def open_page(browser, page_server):
    """open_page(html): serves the page on loopback, loads it in the browser and returns the driver."""

    def load(html):
        browser.get(page_server.url(html))
        return browser

    return load
