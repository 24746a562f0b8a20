"""Fixtures for the Studio suites: window objects on a fake or a real Mobile, always cleaned up."""

import shutil
import types

import pytest

import orvanta.recorder as recorder_module
from studio_fakes import FakeMobile


@pytest.fixture
def made_windows():
    """Every VisualRecorder a test makes through `make_window`; their scratch folders are removed after."""
    windows = []
    yield windows
    for window in windows:
        shutil.rmtree(window.temp_dir, ignore_errors=True)


@pytest.fixture
def make_window(made_windows, tmp_path, monkeypatch):
    """make_window(config=None): a VisualRecorder on a FakeMobile, in a fresh working folder."""
    monkeypatch.chdir(tmp_path)

    def make(config=None):
        fake = type("ConfiguredMobile", (FakeMobile,), {"config": config or types.SimpleNamespace()})
        monkeypatch.setattr(recorder_module, "Mobile", fake)
        window = recorder_module.VisualRecorder()
        made_windows.append(window)
        return window

    return make


@pytest.fixture
def studio(make_window, tk_root):
    """studio(config=None): a VisualRecorder on a FakeMobile, its whole window laid out on a real Tk root."""

    def make(config=None):
        window = make_window(config)
        window.root = tk_root.root
        tk_root.root.geometry("1280x800+0+0")
        window._setup_layout()
        tk_root.pump()
        return window

    return make


@pytest.fixture
def threads_without_gc():
    """For tests whose worker threads run beside Tk objects: garbage is collected here, on the Tk thread, and
    the collector stays off while the test runs, because a Tk interpreter freed on another thread aborts the
    process."""
    import gc

    gc.collect()
    gc.disable()
    try:
        yield
    finally:
        gc.enable()
        gc.collect()


def _open_window(window, monkeypatch):
    """Lays the window out on a real root the way its start does, without the main loop and the first capture."""
    import tkinter

    window.refresh_screen = lambda is_auto=False: None
    with monkeypatch.context() as patch:
        patch.setattr(tkinter.Tk, "mainloop", lambda self, n=0: None)
        window._start_gui()
    del window.refresh_screen
    window.root.geometry("+0+0")
    window.root.update()
    return window


@pytest.fixture
def studio_window(tk_env, make_window, monkeypatch, threads_without_gc):
    """A laid-out Studio window on a FakeMobile (no device), its main loop not running."""
    return _open_window(make_window(), monkeypatch)


@pytest.fixture
def sim_window(tk_env, project_dir, sim, made_windows, monkeypatch, threads_without_gc, instant_pauses):
    """A laid-out Studio window on the simulated phone through the real adb client. The simulated phone is
    instant: the Studio's and the engine's fixed pauses (the five captures after an action, half a second
    apart) move the clock on instead of waiting."""
    window = recorder_module.VisualRecorder()
    made_windows.append(window)
    return _open_window(window, monkeypatch)
