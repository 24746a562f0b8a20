"""Loading orvanta.recorder and the program start without a window, each in a child process: an extension
module is imported once per process, so toolkit and environment cases need a fresh interpreter."""

import json
import os
import subprocess
import sys
import textwrap

import pytest

PROBE = textwrap.dedent("""
    import json, os, sys
    case = sys.argv[1]
    if case == "no-toolkit":
        sys.modules["tkinter"] = None
    if case == "no-ttk":
        sys.modules["tkinter.ttk"] = None  # the toolkit loads, one of its parts does not
    import orvanta.recorder as studio
    print("LOADED", studio.recorder, flush=True)

    class Probe(studio.VisualRecorder):
        def _start_cli_recorder(self):
            executor = self.mobile._executor
            print("CONSOLE RECORDER session open:", executor._session_active, flush=True)
            executor.stop_session()

    if case == "layout-raises":
        def broken_layout(self):
            raise RuntimeError("layout broke [/b]")
        Probe._setup_layout = broken_layout
    studio.VisualRecorder = Probe
    status = studio.main()
    window = studio.recorder
    try:
        root_alive = bool(window.root.tk.call("winfo", "exists", "."))
    except Exception:
        root_alive = False  # never made, or destroyed
    print("RESULT", json.dumps({"status": status, "tk": studio.tk is not None,
                                "temp_dir": os.path.exists(window.temp_dir),
                                "session": window.mobile._executor._session_active, "root_alive": root_alive}))
""")

START = "Starting Orvanta Visual Inspector & Recorder..."
FALLBACK = "Warning: Could not initialize Graphical window. Falling back to CLI-based Recorder."


@pytest.mark.parametrize("case, display, lines", [
    ("no-toolkit", False, [START, "Warning: Tkinter module is not available. Falling back to CLI-based Recorder."]),
    ("no-ttk", False, [START, "Warning: Tkinter module is not available. Falling back to CLI-based Recorder."]),
    ("no-display", False, [START, FALLBACK, "Detail: no display name and no $DISPLAY environment variable", ""]),
    ("layout-raises", True, [START, FALLBACK, "Detail: layout broke [/b]", ""]),
])
def test_console_fallback(request, project_dir, sim, tmp_path, case, display, lines):
    env = dict(os.environ, COLUMNS="200", TERM="dumb")
    env.pop("DISPLAY", None)
    if display:
        env.update(request.getfixturevalue("xdisplay").environment())
    result = subprocess.run([sys.executable, "-c", PROBE, case], cwd=project_dir, env=env, capture_output=True,
                            text=True, timeout=120)
    out = result.stdout.splitlines()
    assert result.returncode == 0, result.stdout + result.stderr
    assert out[0] == "LOADED None"  # loading prints nothing and makes no window object
    assert out[1:-2] == lines
    assert out[-2] == "CONSOLE RECORDER session open: True"
    assert json.loads(out[-1].removeprefix("RESULT ")) == {
        "status": 0, "tk": case not in ("no-toolkit", "no-ttk"), "temp_dir": False, "session": False, "root_alive": False}


LIBRARY_PROBE = textwrap.dedent("""
    import json, os, sys
    sys.base_prefix = sys.argv[1]
    import orvanta.recorder
    print(json.dumps([os.environ.get("TCL_LIBRARY"), os.environ.get("TK_LIBRARY")]))
""")


@pytest.mark.parametrize("folders, files, preset, expected", [
    (None, [], {}, [None, None]),
    (["tcl8.6", "tk8.6", "dde1.4"], [], {}, ["tcl8.6", "tk8.6"]),
    (["tcl8.5", "tcl8.6", "tk8.5", "tk8.6"], [], {}, ["tcl8.6", "tk8.6"]),  # the loaded toolkit's version
    (["tcl8.5"], [], {}, ["tcl8.5", None]),
    (["tcl86", "tcl9.0", "tk8", "tcl8.6x.tk8.6"], ["tcl8.txt", "tk8.6"], {}, ["tcl8.6x.tk8.6", None]),
    (["tcl8.6", "tk8.6"], [], {"TCL_LIBRARY": "/opt/tcl"}, ["/opt/tcl", "tk8.6"]),  # the user's choice stays
])
def test_toolkit_library_fix_up(tmp_path, folders, files, preset, expected):
    base = tmp_path / "python"
    base.mkdir()
    if folders is not None:
        for name in folders:
            (base / "tcl" / name).mkdir(parents=True)
        for name in files:
            (base / "tcl" / name).write_text("not a folder")
    env = {k: v for k, v in os.environ.items() if k not in ("TCL_LIBRARY", "TK_LIBRARY")}
    env.update(preset)
    result = subprocess.run([sys.executable, "-c", LIBRARY_PROBE, str(base)], env=env, capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    chosen = json.loads(result.stdout)
    assert chosen == [value if value is None or value.startswith("/") else str(base / "tcl" / value)
                      for value in expected]
