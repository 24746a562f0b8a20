"""Several threads at once: engines starting and stopping their captures (child handles and their watchers),
and queries over one shared engine, as the recorder's worker threads do."""

import sys
import threading

import pytest

from device_ops_support import pid_gone, wait_until
from orvanta.runtime.device_runner import ADBRuntime

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="process checks through /proc")


def run_threads(count, work):
    errors = []

    def guarded(index):
        try:
            work(index)
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(thread.is_alive() for thread in threads)
    assert errors == []


def test_engines_capture_in_parallel_and_leave_no_process(sim, tmp_path):
    pids = []
    lock = threading.Lock()

    def work(index):
        engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / f"logs{index}"))
        for _ in range(3):
            engine.start_log_capture()
            engine.start_network_capture()
            with lock:
                pids.extend([engine._log_proc.pid, engine._network_proc.pid])
            engine.get_logs(["x"])
            engine.stop_network_capture()
            engine.stop_log_capture()

    run_threads(6, work)
    assert len(pids) == 36
    assert wait_until(lambda: all(pid_gone(pid) for pid in pids))


def test_one_engine_answers_queries_from_several_threads(sim, tmp_path):
    engine = ADBRuntime(serial=sim.serial, log_path=str(tmp_path / "logs"))
    expected = engine.get_current_app_info()

    def work(index):
        for _ in range(4):
            assert engine.get_current_app_info() == expected
            assert engine.get_all_active_screens()[0] == expected["activity"]
            assert engine.get_device_info()["serial"] == sim.serial
            assert engine.get_crash_logs() == []

    run_threads(6, work)
