import os
import sys
import types

import pytest

import orvanta.devices.manager

NOW = 1_700_000_000.75  # fake wall clock: whole seconds 1700000000


class FakeDeviceManager:
    """Discovery stand-in: `found` is what list_connected_devices returns (or raises)."""

    made = []
    found = []

    def __init__(self, adb_path):
        FakeDeviceManager.made.append(adb_path)

    def list_connected_devices(self):
        if isinstance(FakeDeviceManager.found, BaseException):
            raise FakeDeviceManager.found
        return FakeDeviceManager.found


@pytest.fixture
def engine_class(recording_engine, monkeypatch):
    """A RecordingEngine class installed as orvanta.runtime.device_runner.ADBRuntime (the module is faked when
    not built); `engine_class.made` lists the engines made."""
    try:
        import orvanta.runtime.device_runner as module
    except ImportError:
        module = types.ModuleType("orvanta.runtime.device_runner")
        monkeypatch.setitem(sys.modules, "orvanta.runtime.device_runner", module)
    monkeypatch.setattr(module, "ADBRuntime", recording_engine, raising=False)
    return recording_engine


@pytest.fixture
def discovery(monkeypatch):
    FakeDeviceManager.made = []
    FakeDeviceManager.found = []
    monkeypatch.setattr(orvanta.devices.manager, "DeviceManager", FakeDeviceManager)
    return FakeDeviceManager


@pytest.fixture
def project(tmp_path, monkeypatch):
    """A project folder as the working folder; `write(text)` writes its orvanta.yaml."""
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("HOME", str(tmp_path / "home"))

    class Project:
        path = tmp_path

        @staticmethod
        def write(text):
            (tmp_path / "orvanta.yaml").write_text(text, encoding="utf-8")

    Project.write("devices:\n  - udid: emulator-5554\n    app_package: com.example.app\n")
    return Project


@pytest.fixture
def executor(engine_class, discovery, project, fake_clock):
    from orvanta.runtime.executor import RuntimeExecutor

    fake_clock.now = NOW
    return RuntimeExecutor()


@pytest.fixture
def engine(executor):
    return executor.adb


@pytest.fixture
def undeletable(monkeypatch):
    """undeletable(suffix): os.remove raises PermissionError for paths ending in suffix."""
    real_remove = os.remove

    def install(suffix):
        def remove(path):
            if str(path).endswith(suffix):
                raise PermissionError(path)
            real_remove(path)

        monkeypatch.setattr(os, "remove", remove)

    return install
