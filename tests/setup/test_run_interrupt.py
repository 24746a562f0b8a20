"""`orvanta run` under Ctrl-C, as a terminal sends it: a real `orvanta run` with its pytest child, and SIGINT to
their process group. The first interrupt lets pytest end its session and write its report; a second one ends
the run at once."""

import os
import signal
import subprocess
import sys
import textwrap
import time
import xml.etree.ElementTree as ElementTree

import pytest

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="process groups and SIGINT as a terminal sends it")

LIMIT = 60  # seconds: bounds each wait of a failing test; a passing one takes a few seconds

STALE_REPORT = ('<testsuites><testsuite name="pytest" tests="9" failures="0" errors="0" skipped="0" '
                'timestamp="2020-01-01T00:00:00.000000"/></testsuites>')

TESTS = '''
import pathlib
import time


def test_quick():
    pass


def test_waits_for_ctrl_c():
    pathlib.Path("started").touch()
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        time.sleep(0.02)
'''

# With the file "stall" present, the end of the session ignores Ctrl-C and takes long: only a second Ctrl-C to
# `orvanta run` can end it early.
CONFTEST = '''
import pathlib
import signal
import time


def pytest_sessionfinish(session):
    if pathlib.Path("stall").exists():
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        pathlib.Path("finishing").touch()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            time.sleep(0.02)
'''


@pytest.fixture
def project(tmp_path):
    (tmp_path / "orvanta.yaml").write_text('output_dir: ".orvanta"\n', encoding="utf-8")
    (tmp_path / ".orvanta").mkdir()
    (tmp_path / ".orvanta" / "report.xml").write_text(STALE_REPORT, encoding="utf-8")
    (tmp_path / "test_long.py").write_text(textwrap.dedent(TESTS), encoding="utf-8")
    (tmp_path / "conftest.py").write_text(textwrap.dedent(CONFTEST), encoding="utf-8")
    return tmp_path


def wait_for(condition):
    deadline = time.monotonic() + LIMIT
    while not condition():
        assert time.monotonic() < deadline, "timed out"
        time.sleep(0.02)


def group_gone(group):
    try:
        os.killpg(group, 0)
    except ProcessLookupError:
        return True
    return False


@pytest.fixture
def orvanta_run(project):
    """Starts `orvanta run -q -p no:cacheprovider` in the project, in a process group of its own (as a shell
    starts a foreground job); gives the process, whose output goes to project/out.txt. Ends the group at the
    end of the test whatever happened."""
    runs = []

    def start():
        output = open(project / "out.txt", "wb")
        process = subprocess.Popen([sys.executable, "-m", "orvanta.cli", "run", "-q", "-p", "no:cacheprovider"],
                                   cwd=project, stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
        output.close()
        runs.append(process)
        return process

    yield start
    for process in runs:
        if not group_gone(process.pid):
            os.killpg(process.pid, signal.SIGKILL)
        process.wait(LIMIT)
        wait_for(lambda: group_gone(process.pid))


def ctrl_c(process):
    os.killpg(process.pid, signal.SIGINT)


def test_ctrl_c_lets_pytest_end_its_session_and_write_the_report(project, orvanta_run):
    process = orvanta_run()
    wait_for(lambda: (project / "started").exists())
    ctrl_c(process)
    assert process.wait(LIMIT) == 2  # pytest's status for an interrupted run
    wait_for(lambda: group_gone(process.pid))
    output = (project / "out.txt").read_text(encoding="utf-8")
    assert "KeyboardInterrupt" in output and "1 passed" in output
    assert "pytest is ending the run and writing its report" in output
    suite = ElementTree.parse(project / ".orvanta" / "report.xml").getroot().find("testsuite")
    assert not suite.get("timestamp").startswith("2020")
    assert [case.get("name") for case in suite.iter("testcase")][:1] == ["test_quick"]
    report = subprocess.run([sys.executable, "-m", "orvanta.cli", "report"], cwd=project, capture_output=True,
                            text=True, timeout=LIMIT)
    assert report.returncode == 0 and "(started 2020" not in report.stdout


def test_a_second_ctrl_c_ends_the_run_at_once(project, orvanta_run):
    (project / "stall").touch()
    process = orvanta_run()
    wait_for(lambda: (project / "started").exists())
    ctrl_c(process)
    wait_for(lambda: (project / "finishing").exists())
    assert process.poll() is None  # the session's end is under way, and waited for
    pressed = time.monotonic()
    ctrl_c(process)
    assert process.wait(LIMIT) == 130
    assert time.monotonic() - pressed < LIMIT / 3
    wait_for(lambda: group_gone(process.pid))  # pytest ended with it
