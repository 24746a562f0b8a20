# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
RuntimeExecutor.__prefix__:
    \import typing
    \import pathlib
    \import orvanta.runtime.device_runner
    \import orvanta.config.models
    \import orvanta.runtime.translator
    config: orvanta.config.models.OrvantaConfig
    output_dir: pathlib.Path
    screenshot_dir: pathlib.Path
    recording_dir: pathlib.Path
    temp_dir: pathlib.Path
    translator: orvanta.runtime.translator.Translator
    adb: orvanta.runtime.device_runner.ADBRuntime
    _session_active: bool
    _current_session_name: str | None
