"""`make studio`: the simulated phone and Orvanta Studio on it, on a copy of the example project."""

import os
import re
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

from PIL import Image

from devicesim import guard

ROOT = Path(__file__).resolve().parent.parent.parent

# Runs devicesim.studio with the Studio's first refresh replaced by: picture of the window, then the window
# manager's close request.
DRIVER = textwrap.dedent("""
    import sys
    import orvanta.recorder as studio
    from PIL import ImageGrab

    def first_refresh(self):
        def look_and_close():
            root = self.root
            root.update()
            x, y, w, h = root.winfo_rootx(), root.winfo_rooty(), root.winfo_width(), root.winfo_height()
            ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=root.winfo_screen()).save(sys.argv[1])
            print("SESSION OPEN:", self.mobile._executor._session_active, "DEVICE:", self.mobile._executor.adb.serial)
            root.tk.call(root.protocol("WM_DELETE_WINDOW"))
        self.root.after(0, look_and_close)

    studio.VisualRecorder.refresh_screen = first_refresh
    import devicesim.studio
    sys.exit(devicesim.studio.main(["--output", "flows/login.py"]))
""")


def test_make_studio_opens_the_studio_on_the_simulated_phone(tmp_path, xdisplay, tk_artifacts):
    for folder in ("devicesim", "examples"):
        shutil.copytree(ROOT / folder, tmp_path / folder, ignore=shutil.ignore_patterns("__pycache__", ".orvanta"))
    picture = tk_artifacts / "studio-window.png"
    env = dict(os.environ, COLUMNS="200", **xdisplay.environment())
    result = subprocess.run([sys.executable, "-c", DRIVER, str(picture)], cwd=tmp_path, env=env,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    port = int(re.search(r"ANDROID_ADB_SERVER_PORT=(\d+)", result.stdout).group(1))
    lines = [line for line in result.stdout.splitlines() if not line.endswith(" is not ready yet.")]
    assert lines[1:] == ["Opening Orvanta Studio in examples/",
                         "Starting Orvanta Visual Inspector & Recorder...",
                         "SESSION OPEN: True DEVICE: emulator-5554",
                         "Visual Inspector & Recorder exited successfully.",
                         "The simulated phone is stopped."]
    image = Image.open(picture).convert("RGB")
    assert image.size == (1280, 680) and image.getpixel((5, 340)) == (0x0F, 0x17, 0x2A)  # the root, left of the columns
    assert guard.kill_strays(port) == []
    assert (tmp_path / "examples" / ".orvanta" / "ai_review" / "screenshots").is_dir()
