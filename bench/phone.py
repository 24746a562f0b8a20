"""The simulated phone for the benchmarks: a server process of its own (its CPU time is not this process's),
and a project folder with orvanta.yaml pointing at it as the working folder."""

import contextlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


@contextlib.contextmanager
def simulated_phone():
    """Yields (serial, project folder) with the phone running; ends it and every adb child on its port."""
    sys.path.insert(0, str(ROOT))
    from devicesim import guard
    from devicesim.fixtures import PROJECT_YAML, SAMPLE_PACKAGE
    from devicesim.server import DEFAULT_SERIAL

    phone = subprocess.Popen([sys.executable, "-m", "devicesim"], cwd=ROOT, stdout=subprocess.PIPE, text=True)
    port = int(phone.stdout.readline().rsplit(":", 1)[1])
    old_cwd, old_port = os.getcwd(), os.environ.get("ANDROID_ADB_SERVER_PORT")
    os.environ["ANDROID_ADB_SERVER_PORT"] = str(port)
    try:
        with tempfile.TemporaryDirectory() as folder:
            os.chdir(folder)
            Path("orvanta.yaml").write_text(PROJECT_YAML.format(serial=DEFAULT_SERIAL, package=SAMPLE_PACKAGE),
                                            encoding="utf-8")
            yield DEFAULT_SERIAL, folder
    finally:
        os.chdir(old_cwd)
        phone.terminate()
        phone.wait(10)
        phone.stdout.close()
        guard.kill_strays(port)
        if old_port is None:
            os.environ.pop("ANDROID_ADB_SERVER_PORT", None)
        else:
            os.environ["ANDROID_ADB_SERVER_PORT"] = old_port


def cpu_seconds():
    """CPU time of this process so far (user and system), children not included."""
    import resource

    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime
