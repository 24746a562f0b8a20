"""Log and network capture end to end: adb logcat children against the simulated device."""

import os
import sys

import pytest

from device_ops_support import pid_gone, wait_until
from orvanta.runtime.device_runner import ADBRuntime

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="process checks through /proc")

SAMPLE = "com.orvanta.sample"
API = "https://api.orvanta.test/v1"


@pytest.fixture
def engine(sim, recording_adb, tmp_path):
    runtime = ADBRuntime(serial=sim.serial, adb_path=recording_adb.path, log_path=str(tmp_path / "logs"))
    yield runtime
    runtime.stop_network_capture()
    runtime.stop_log_capture()


def requests_logged(dev):
    from devicesim.apps import applog, http

    http(dev, "POST", f"{API}/login")
    http(dev, "GET", f"{API}/items")
    applog(dev, "items shown")


def file_holds(path, text):
    return os.path.exists(path) and text in open(path, "rb").read().decode("utf-8", "ignore")


def test_captures_record_the_sample_app_and_answer_the_queries(engine, sim, recording_adb, logs):
    assert engine.start_network_capture() is True
    assert engine.start_log_capture() is True
    network, general = engine._network_proc, engine._log_proc
    prefix = [recording_adb.path, "-s", sim.serial]
    assert network.args == prefix + ["logcat", "OkHttp:I", "Retrofit:I", "Volley:I", "chromium:I", "*:S"]
    assert general.args == prefix + ["logcat", "*:V"]
    # Each start cleared the device log first.
    assert [c for c in recording_adb.calls() if c[2:] == ["logcat", "-c"]] == [["-s", sim.serial, "logcat", "-c"]] * 2

    requests_logged(sim.device())
    assert wait_until(lambda: file_holds(engine._log_file, "items shown"))
    assert wait_until(lambda: file_holds(engine._network_file, "<-- END HTTP"))

    everything = engine.get_logs()
    assert any(line.endswith(f"--> POST {API}/login") for line in everything)
    assert any(line.endswith("items shown") for line in everything)
    assert all(line == line.strip() for line in everything)
    only_http = engine.get_logs(["okhttp"])
    assert only_http and all("OkHttp" in line for line in only_http)
    assert engine.get_logs(["OKHTTP", "items shown"]) == [line for line in everything
                                                         if "OkHttp" in line or "items shown" in line]

    calls = engine.get_api_calls()
    assert [line.split(": ", 1)[1] for line in calls] == [
        f"--> POST {API}/login", "--> END POST", f"<-- 200 OK {API}/login ({40 + len(f'{API}/login') * 7 % 90}ms)",
        f"--> GET {API}/items", "--> END GET", f"<-- 200 OK {API}/items ({40 + len(f'{API}/items') * 7 % 90}ms)"]
    # The network capture holds nothing but the HTTP client's tag.
    assert "items shown" not in open(engine._network_file, encoding="utf-8").read()

    logs.clear()
    engine.stop_log_capture()
    engine.stop_network_capture()
    assert logs == [("INFO", "Stopping background logcat capture."), ("INFO", "Stopping network capture.")]
    assert wait_until(lambda: pid_gone(general.pid) and pid_gone(network.pid))
    assert not os.path.exists(engine._log_file)
    # The network file stays and still answers; the general log now comes from a one-shot dump.
    assert engine.get_api_calls() == calls
    assert any(line.endswith("items shown") for line in engine.get_logs())
    assert recording_adb.calls()[-1] == ["-s", sim.serial, "logcat", "-d"]


def test_restart_truncates_the_capture(engine, sim):
    from devicesim.apps import applog

    engine.start_log_capture()
    first = engine._log_proc
    applog(sim.device(), "before restart")
    assert wait_until(lambda: file_holds(engine._log_file, "before restart"))
    engine.start_log_capture()
    applog(sim.device(), "after restart")
    assert wait_until(lambda: file_holds(engine._log_file, "after restart"))
    assert not any("before restart" in line for line in engine.get_logs())
    assert wait_until(lambda: pid_gone(first.pid))


def test_crash_logs_come_from_the_crash_buffer(engine, sim, recording_adb):
    sim.device().crash(SAMPLE)
    lines = engine.get_crash_logs()
    assert [line.split(": ", 1)[1] for line in lines] == [
        "FATAL EXCEPTION: main", "java.lang.IllegalStateException: Crash requested by the user"]
    assert [c[2:] for c in recording_adb.calls()] == [["logcat", "-b", "crash", "-d"]]


def test_crash_logs_fall_back_to_error_lines_when_the_crash_buffer_is_empty(engine, sim, recording_adb, logs):
    sim.device().logcat.log("main", "E", "AndroidRuntime", "FATAL EXCEPTION: worker", pid=4242)
    sim.device().logcat.log("main", "W", "Other", "not an Exception at error level", pid=4242)
    lines = engine.get_crash_logs()
    assert [line.split(": ", 1)[1] for line in lines] == ["FATAL EXCEPTION: worker"]
    assert [c[2:] for c in recording_adb.calls()] == [["logcat", "-b", "crash", "-d"], ["logcat", "-d", "*:E"]]
    assert logs == [("INFO", "Checking for crash logs...")]


def test_capture_with_broken_bytes_and_crlf_lines_still_reads(engine, sim):
    from devicesim.apps import applog, http

    sim.faults.invalid_utf8 = True
    sim.faults.crlf = True
    engine.start_log_capture()
    engine.start_network_capture()
    dev = sim.device()
    applog(dev, "Gr\u00fc\u00dfe aus dem Ger\u00e4t")
    http(dev, "GET", f"{API}/items")
    assert wait_until(lambda: file_holds(engine._log_file, "aus dem"))
    assert wait_until(lambda: file_holds(engine._network_file, "<-- END HTTP"))
    raw = open(engine._log_file, "rb").read()
    assert b"\r" in raw
    with pytest.raises(UnicodeDecodeError):
        raw.decode("utf-8")
    lines = engine.get_logs(["GR\u00dc\u00dfE"])
    assert [line.split(": ", 1)[1] for line in lines] == ["Gr\u00fc\u00dfe aus dem Ger\u00e4t"]
    assert all("\r" not in line for line in engine.get_logs())
    assert any(line.endswith(f"--> GET {API}/items") for line in engine.get_api_calls())


def test_api_calls_read_no_capture_file_of_an_earlier_run(engine, sim, recording_adb):
    os.makedirs(os.path.dirname(engine._network_file), exist_ok=True)
    with open(engine._network_file, "w", encoding="utf-8") as f:
        f.write(f"12-01 10:00:00.000  4242  4242 I OkHttp  : --> POST {API}/login\n")
    # This run started no capture, and the phone's log holds no call: the old file answers nothing.
    assert engine.get_api_calls() == []
    assert recording_adb.calls()[-1][2:4] == ["logcat", "-d"]
    # A capture this run starts is read.
    engine.start_network_capture()
    from devicesim.apps import http

    http(sim.device(), "GET", f"{API}/items")
    assert wait_until(lambda: file_holds(engine._network_file, "<-- END HTTP"))
    assert [line.split(": ", 1)[1] for line in engine.get_api_calls()][:1] == [f"--> GET {API}/items"]


def test_a_capture_file_that_cannot_be_opened_leaves_the_phone_log_alone(engine, sim, recording_adb, tmp_path):
    sim.device().crash(SAMPLE)
    with pytest.raises(IsADirectoryError):
        engine.start_log_capture(str(tmp_path))
    assert ["-s", sim.serial, "logcat", "-c"] not in recording_adb.calls()
    assert engine._log_proc is None
    assert any("FATAL EXCEPTION" in line for line in engine.get_crash_logs())
