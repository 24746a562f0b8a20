import os
import sys
from pathlib import Path

import pytest
import yaml

from orvanta.commands import core as c
from orvanta.runtime.queue import FlowContext


class Found:
    def __init__(self, id, name):
        self.id, self.name = id, name


DISCOVERY = [
    # configuration, what discovery finds, discovery adb_path (None: not asked), ADBRuntime arguments, log
    ("devices:\n  - udid: emulator-5554\n", [Found("other", "X")], None,
     {"serial": "emulator-5554", "adb_path": "", "scrcpy_path": ""}, None),
    ("devices:\n  - udid: ''\n", [Found("dev-1", "Pixel 7"), Found("dev-2", "Y")], "adb",
     {"serial": "dev-1", "adb_path": "", "scrcpy_path": ""}, "Auto-detected device: dev-1 (Pixel 7)"),
    ("tools:\n  adb_path: /opt/sdk/adb\n  scrcpy_path: /opt/scrcpy\n", [Found("dev-1", "Pixel")], "/opt/sdk/adb",
     {"serial": "dev-1", "adb_path": "/opt/sdk/adb", "scrcpy_path": "/opt/scrcpy"},
     "Auto-detected device: dev-1 (Pixel)"),
    ("devices: []\n", [], "adb", {"serial": None, "adb_path": "", "scrcpy_path": ""}, None),
    ("devices:\n  - app_package: a.b\n  - udid: second\n", None, "adb",
     {"serial": None, "adb_path": "", "scrcpy_path": ""}, None),
]


@pytest.mark.parametrize("config, found, asked, engine_args, message", DISCOVERY)
def test_device_choice(engine_class, discovery, project, logs, config, found, asked, engine_args, message):
    from orvanta.runtime.executor import RuntimeExecutor

    project.write(config)
    discovery.found = found
    executor = RuntimeExecutor()
    assert discovery.made == ([] if asked is None else [asked])
    assert len(engine_class.made) == 1 and executor.adb is engine_class.made[0]
    assert executor.adb.init_kwargs == engine_args
    detected = [m for level, m in logs if m.startswith("Auto-detected device: ")]
    assert detected == ([] if message is None else [message])
    assert executor.adb.calls == []
    debug = [m for level, m in logs if level == "DEBUG"]
    assert debug == [f"ADB Binary: {executor.adb.adb_bin}", f"Scrcpy Binary: {executor.adb.scrcpy_bin}"]


def test_discovery_failure_propagates_and_releases_what_was_loaded(engine_class, discovery, project, monkeypatch):
    import gc
    import weakref

    import orvanta.config.models
    from orvanta.runtime.executor import RuntimeExecutor

    project.write("devices: []\n")
    real_load, loaded = orvanta.config.models.load_config, []
    monkeypatch.setattr(orvanta.config.models, "load_config", lambda: loaded.append(real_load()) or loaded[-1])
    discovery.found = failure = RuntimeError("adb devices failed")
    with pytest.raises(RuntimeError) as raised:
        RuntimeExecutor()
    assert raised.value is failure and engine_class.made == []
    probe = weakref.ref(loaded.pop())
    del raised
    gc.collect()
    assert probe() is None


def test_discovery_module_is_needed_even_with_a_configured_serial(engine_class, project, monkeypatch):
    from orvanta.runtime.executor import RuntimeExecutor

    monkeypatch.setitem(sys.modules, "orvanta.devices.manager", None)
    with pytest.raises(ImportError):
        RuntimeExecutor()


def test_fields_come_from_the_configuration(engine_class, discovery, project):
    from orvanta.runtime.executor import RuntimeExecutor

    project.write("output_dir: out\nscreenshots_dir: shots\nrecordings_dir: /abs/videos\n"
                  "devices:\n  - udid: emulator-5554\n")
    executor = RuntimeExecutor()
    assert (executor.output_dir, executor.screenshot_dir, executor.recording_dir, executor.temp_dir) == (
        Path("out"), Path("shots"), Path("/abs/videos"), Path("out/temp"))
    assert executor.config.devices[0].udid == "emulator-5554"
    assert type(executor.translator).__name__ == "Translator"
    assert (executor._session_active, executor._current_session_name) == (False, None)
    assert not any(Path(name).exists() for name in ("out", "shots"))
    assert RuntimeExecutor.__doc__ == "Executes generated runtime flows by passing them to a hidden engine."
    assert RuntimeExecutor.execute.__doc__.endswith("Executes current command queue.")


def test_collaborators_are_looked_up_when_an_executor_is_made(engine_class, discovery, project, monkeypatch):
    import orvanta.config.models
    import orvanta.runtime.translator
    from orvanta.runtime.executor import RuntimeExecutor

    config = orvanta.config.models.load_config()
    monkeypatch.setattr(orvanta.config.models, "load_config", lambda: config)
    monkeypatch.setattr(orvanta.runtime.translator, "Translator", lambda: "translator")
    executor = RuntimeExecutor()
    assert executor.config is config and executor.translator == "translator"


def test_flow_file_is_block_style_yaml_in_the_temp_folder(executor, project):
    executor.start_session()
    context = FlowContext()
    for record in (c.TapCommand("Login"), c.FillCommand("User", "bob"), c.SwipeCommand(1, 2, 3, 4, 300)):
        context.add_command(record)
    path = executor.generate_flow_file(context)
    assert type(path) is str and path.endswith(".yaml")
    assert Path(path).parent.resolve() == (project.path / ".orvanta" / "temp").resolve()
    text = Path(path).read_text()
    assert yaml.safe_load(text) == executor.translator.translate_flow(context)
    assert text == yaml.dump(executor.translator.translate_flow(context), default_flow_style=False)
    assert "{" not in text
    assert executor.generate_flow_file(context) != path


SHARED = {"key": "value"}

# Records whose flows PyYAML's C emitter writes as its Python emitter does, and records it would write
# otherwise (other characters, long texts that fold, odd keys): the file must not differ.
FLOWS = {
    "plain": [c.TapCommand("Login"), c.FillCommand("User", "bob"), c.SwipeCommand(1, 2, 3, 4, 300),
              c.TapCommand("yes"), c.FillCommand("null", "1.0"), c.TapCommand("- a: b #c 'd' \"e\" %f @g"),
              c.TapCommand(" ".join(["word"] * 40)), c.TapCommand(None), c.SwipeCommand(0.5, 1e30, True, -3, 2**70)],
    "non-ASCII": [c.TapCommand("Größe"), c.FillCommand("Имя", "東京 🙂")],
    "long non-ASCII": [c.TapCommand("é " * 60)],
    "control characters": [c.FillCommand("a\tb", "line\nnext\r\x07"), c.TapCommand("\x7f")],
    "odd keys": [c.TapCommand({"": 1, "a b": 2, "k" * 65: 3, "é": 4})],
    "nested": [c.TapCommand({"list": [1, [2, "x"], {"y": None}], "float": float("nan")})],
    "a value twice": [c.FillCommand(SHARED, SHARED)],  # the translator copies each
}


@pytest.mark.parametrize("records", FLOWS.values(), ids=FLOWS.keys())
def test_flow_file_text_is_the_python_emitter_s(executor, project, records, monkeypatch):
    emitted = []

    class RecordingCDumper(yaml.CDumper):
        def __init__(self, *args, **kwargs):
            emitted.append(1)
            super().__init__(*args, **kwargs)

    monkeypatch.setattr(yaml, "CDumper", RecordingCDumper)
    executor.start_session()
    context = FlowContext()
    for record in records:
        context.add_command(record)
    text = Path(executor.generate_flow_file(context)).read_text()
    assert text == yaml.dump(executor.translator.translate_flow(context), Dumper=yaml.Dumper,
                             default_flow_style=False)
    assert bool(emitted) == (records in (FLOWS["plain"], FLOWS["nested"], FLOWS["a value twice"]))


def test_flow_file_is_written_without_the_c_emitter_when_pyyaml_has_none(executor, project, monkeypatch):
    monkeypatch.delattr(yaml, "CDumper")
    executor.start_session()
    context = FlowContext()
    context.add_command(c.TapCommand("Login"))
    text = Path(executor.generate_flow_file(context)).read_text()
    assert text == yaml.dump(executor.translator.translate_flow(context), default_flow_style=False)


def test_flow_file_without_temp_folder_fails_and_leaves_nothing(executor, project):
    with pytest.raises(FileNotFoundError):
        executor.generate_flow_file(FlowContext())
    assert not (project.path / ".orvanta").exists()


def test_flow_file_writer_error_removes_the_partial_file(executor, project, monkeypatch):
    executor.start_session()
    failure = ValueError("cannot represent")

    def dump(data, stream, **options):
        stream.write("partial")
        raise failure

    monkeypatch.setattr(yaml, "dump", dump)
    with pytest.raises(ValueError) as raised:
        executor.generate_flow_file(FlowContext())
    assert raised.value is failure
    assert os.listdir(project.path / ".orvanta" / "temp") == []


def test_an_executor_in_a_reference_cycle_is_collected(engine_class, discovery, project):
    import gc
    import weakref

    from orvanta.runtime.executor import RuntimeExecutor

    executor = RuntimeExecutor()
    engine = engine_class.made.pop()
    engine.owner = executor
    executor.helper = lambda: executor
    probe = weakref.ref(engine)
    del executor, engine
    gc.collect()
    assert probe() is None
