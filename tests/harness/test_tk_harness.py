"""The Tk harness itself (tests/tk_harness.py): display, main loop driving, dialogs, clean-up."""

import os
import subprocess
import sys
import textwrap
import threading
import tkinter
import tkinter.messagebox as messagebox
import tkinter.simpledialog as simpledialog
from pathlib import Path

import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent.parent


def test_display_is_private_and_exported(tk_root, xdisplay):
    assert os.environ["DISPLAY"] == xdisplay.name
    assert xdisplay.process.poll() is None
    assert tk_root.root.winfo_screen().startswith(xdisplay.name)
    assert (tk_root.root.winfo_screenwidth(), tk_root.root.winfo_screenheight()) == (1600, 1000)


def test_run_until_serves_after_calls_and_worker_hand_backs(tk_root):
    root = tk_root.root
    seen = []
    threading.Thread(target=lambda: root.after(0, seen.append, "worker"), daemon=True).start()
    root.after(20, seen.append, "timer")
    tk_root.run_until(lambda: len(seen) == 2)
    assert sorted(seen) == ["timer", "worker"]


def test_run_until_fails_with_the_condition_unmet(tk_root):
    with pytest.raises(AssertionError, match="not met within"):
        tk_root.run_until(lambda: False, timeout=0.05)


def test_events_reach_bindings(tk_root):
    root = tk_root.root
    canvas = tkinter.Canvas(root, width=100, height=100)
    canvas.pack()
    entry = tkinter.Entry(root)
    entry.pack()
    clicks, keys = [], []
    canvas.bind("<Button-1>", lambda e: clicks.append((e.x, e.y)))
    entry.bind("<Control-a>", lambda e: keys.append(e.keysym))
    tk_root.click(canvas, 30, 40)
    tk_root.key(entry, "<Control-a>")
    assert clicks == [(30, 40)] and keys == ["a"]


def test_dialogs_answer_from_the_queue_and_refuse_the_unexpected(dialogs):
    dialogs.answer("askstring", "com.example")
    assert simpledialog.askstring("Select App", "Package:", initialvalue="x") == "com.example"
    assert messagebox.showinfo("Success", "Copied!") == "ok"
    with pytest.raises(AssertionError, match="askyesno"):
        messagebox.askyesno("Really?", "Delete it?")
    assert dialogs.shown("askstring") == [("askstring", "Select App", "Package:", {"initialvalue": "x"})]
    assert [kind for kind, *_ in dialogs.shown()] == ["askstring", "showinfo", "askyesno"]


def test_screenshot_shows_the_window(tk_root, tmp_path):
    root = tk_root.root
    root.geometry("120x80")
    root.configure(bg="#FF0000")
    tk_root.pump()
    image = Image.open(tk_root.screenshot(tmp_path / "window.png")).convert("RGB")
    assert image.size == (120, 80) and image.getpixel((60, 40)) == (255, 0, 0)


INNER = """
import os, tkinter

def test_fails_with_windows_open(tk_env, xdisplay):
    open(os.environ["PID_FILE"], "w").write(str(xdisplay.process.pid))
    root = tkinter.Tk()
    root.geometry("50x40")
    root.configure(bg="#00FF00")
    tkinter.Toplevel(root)
    root.update()
    assert False, "on purpose"

def test_next_test_starts_without_windows(tk_env):
    import tkinter
    assert tkinter._default_root is None
"""


def test_failure_leaves_a_picture_and_nothing_running(tmp_path):
    (tmp_path / "test_inner.py").write_text(textwrap.dedent(INNER), encoding="utf-8")
    artifacts, pid_file = tmp_path / "pictures", tmp_path / "xvfb.pid"
    env = dict(os.environ, ORVANTA_TK_ARTIFACTS=str(artifacts), PID_FILE=str(pid_file),
               PYTHONPATH=os.pathsep.join([str(ROOT), os.environ.get("PYTHONPATH", "")]))
    env.pop("DISPLAY", None)
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "tests.tk_harness", "-p", "no:cacheprovider",
                             "test_inner.py"], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert "1 failed, 1 passed" in result.stdout, result.stdout + result.stderr
    [picture] = artifacts.glob("*test_fails_with_windows_open-0.png")
    assert Image.open(picture).convert("RGB").getpixel((25, 20)) == (0, 255, 0)
    pid = int(pid_file.read_text())
    assert not Path(f"/proc/{pid}").exists() or "zombie" in Path(f"/proc/{pid}/status").read_text().lower()


def test_a_main_loop_that_never_ends_is_stopped_and_fails(tmp_path):
    (tmp_path / "test_inner.py").write_text(textwrap.dedent("""
        import tkinter

        def test_window_nobody_closes(tk_env):
            tk_env.registry.main_loop_limit = 0.2
            root = tkinter.Tk()
            root.after(0, lambda: 1 / 0)  # the callback that should have closed the window fails
            root.mainloop()
    """), encoding="utf-8")
    env = dict(os.environ, ORVANTA_TK_ARTIFACTS=str(tmp_path / "pictures"),
               PYTHONPATH=os.pathsep.join([str(ROOT), os.environ.get("PYTHONPATH", "")]))
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "tests.tk_harness", "-p", "no:cacheprovider",
                             "test_inner.py"], cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert "1 passed, 1 error" in result.stdout, result.stdout + result.stderr
    assert "a Tk main loop still ran after 0.2 s and was stopped" in result.stdout
    assert "ZeroDivisionError" in result.stdout


def test_tk_garbage_is_collected_on_the_main_thread(tmp_path):
    # A root left in a reference cycle, then a garbage collection on another thread: without the harness's
    # collection after each Tk test, Tcl aborts the whole worker ("async handler deleted by the wrong thread").
    (tmp_path / "conftest.py").write_text('pytest_plugins = ["tests.tk_harness"]\n', encoding="utf-8")
    (tmp_path / "test_cycle.py").write_text(textwrap.dedent("""
        import gc
        import threading
        import tkinter


        def test_leaves_a_root_in_a_cycle(tk_env):
            root = tkinter.Tk()
            tkinter.Label(root, text="x").pack()
            root.cycle = root
            root.update()
            root.destroy()


        def test_collects_on_another_thread():
            worker = threading.Thread(target=gc.collect)
            worker.start()
            worker.join()
    """), encoding="utf-8")
    env = dict(os.environ, PYTHONPATH=str(ROOT))
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "no:xdist",
                             "-p", "no:randomly", str(tmp_path)], cwd=tmp_path, env=env, capture_output=True,
                            text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "2 passed" in result.stdout
