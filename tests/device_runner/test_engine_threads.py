"""One engine driven from several threads at once, as the recorder's workers do."""

import random
import stat
import threading
import time

from engine_fakes import screen
from orvanta.runtime.device_runner import ADBRuntime

SCREEN_A = screen({"text": "Login", "class": "android.widget.Button", "bounds": "[0,0][100,100]"},
                  {"text": "Name", "class": "android.widget.EditText", "bounds": "[0,200][100,300]"})
SCREEN_B = screen({"text": "Login", "class": "android.widget.Button", "bounds": "[200,200][400,400]"},
                  {"text": "Name", "class": "android.widget.EditText", "bounds": "[0,600][100,700]"},
                  {"text": "Extra", "bounds": "[0,0][2,2]"})


def test_threads_tapping_dumping_and_invalidating_leave_consistent_caches(tmp_path, monkeypatch):
    # A stand-in adb whose dump shows screen A or B depending on its process id, so every fresh dump may
    # change the screen while other threads read it.
    (tmp_path / "a.xml").write_text(SCREEN_A)
    (tmp_path / "b.xml").write_text(SCREEN_B)
    adb = tmp_path / "adb"
    adb.write_text("#!/bin/sh\n"
                   f"case \"$2\" in cat) if [ $(( $$ % 2 )) = 0 ]; then cat '{tmp_path}/a.xml'; "
                   f"else cat '{tmp_path}/b.xml'; fi;; esac\n")
    adb.chmod(adb.stat().st_mode | stat.S_IEXEC)
    engine = ADBRuntime(adb_path=str(adb), log_path=str(tmp_path / "logs"))
    engine.cache_ttl = 0.005  # real time: dumps age out while the threads run
    monkeypatch.setattr(time, "sleep", lambda seconds: None)

    centres = {"Login": {(50, 50), (300, 300)}, "Name": {(50, 250), (50, 650)}, "Extra": {(1, 1)}}
    element_lists = {(("Login", (50, 50)), ("Name", (50, 250))),
                     (("Login", (300, 300)), ("Name", (50, 650)), ("Extra", (1, 1)))}
    operations = [
        lambda: engine.tap("Login", scroll_retry=1) is True,
        lambda: engine.tap("Name", scroll_retry=1) is True,
        lambda: engine.get_screen_hierarchy(force_refresh=True) in (SCREEN_A, SCREEN_B),
        lambda: engine.invalidate_hierarchy_cache() is None,
        lambda: engine.find_coordinates("Name") in centres["Name"],
        lambda: tuple((e["text"], e["center"]) for e in engine.get_all_elements()) in element_lists,
        lambda: engine.get_all_text() in (["Login", "Name"], ["Extra", "Login", "Name"]),
    ]
    failures = []
    start = threading.Barrier(4)

    def worker(seed):
        chooser = random.Random(seed)
        start.wait()
        for _ in range(40):
            operation = chooser.choice(operations)
            try:
                if not operation():
                    failures.append(operation)
            except Exception as error:  # noqa: BLE001 - every failure is reported below
                failures.append(error)

    threads = [threading.Thread(target=worker, args=(seed,)) for seed in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    assert failures == []
    assert engine._cached_xml in (None, SCREEN_A, SCREEN_B)
    assert all(value in centres[key] for key, value in engine._known_coords.items())
