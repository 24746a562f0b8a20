import re
import textwrap
import warnings

import pytest

from orvanta.config.models import ConfigKeyWarning, load_config

TEMPLATE = textwrap.dedent(
    """\
    # Orvanta Configuration
    project_name: "Orvanta Project"

    tools:
      adb_path: ''
      scrcpy_path: ''
      log_path: '.orvanta/logs'

    output_dir: ".orvanta"
    recordings_dir: ".orvanta/recordings"
    screenshots_dir: ".orvanta/screenshots"

    record_video: false
    mirror_screen: false

    recording_retention_days: 5

    auto_scroll: false
    timeout: 30

    performance:
      wait_for_idle_timeout: 0
      dynamic_poll_min: 0.05
      dynamic_poll_max: 0.5
      ui_dump_cache_ttl: 0.3
      fast_typing: true

    devices:
      - platform: "Android"
        device_name: "auto"
        app_package: "com.android.chrome"
    """
)


@pytest.fixture
def write_config(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)

    def write(text):
        (tmp_path / "orvanta.yaml").write_text(text, encoding="utf-8")

    return write


def test_scaffolded_file_answers_every_key_the_runtime_reads(write_config):
    write_config(TEMPLATE)
    config = load_config()
    assert (config.output_dir, config.screenshots_dir, config.recordings_dir) == (
        ".orvanta", ".orvanta/screenshots", ".orvanta/recordings")
    assert (config.tools.adb_path, config.tools.scrcpy_path) == ("", "")
    assert (config.record_video, config.press_home_on_start, config.press_home_on_end) == (False, False, False)
    assert config.recording_retention_days == 5
    device = config.devices[0]
    assert (device.udid, device.app_package, device.device_name) == (None, "com.android.chrome", "auto")
    assert (config.recorder_refresh_delay, config.gemini_api_key, config.gemini_model) == (
        0.5, "", "gemini-1.5-flash")


def test_without_a_file_every_key_has_a_default(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    config = load_config()
    assert config.devices == []
    assert config.output_dir and config.screenshots_dir and config.recordings_dir and config.tools.log_path


@pytest.mark.parametrize("value", ["''", "", "null"])
def test_empty_folder_keys_fall_back_to_defaults_never_to_the_working_folder(write_config, value):
    write_config(f"output_dir: {value}\nscreenshots_dir: {value}\nrecordings_dir: {value}\ntools:\n  log_path: {value}\n")
    config = load_config()
    assert (config.output_dir, config.screenshots_dir, config.recordings_dir, config.tools.log_path) == (
        ".orvanta", ".orvanta/screenshots", ".orvanta/recordings", ".orvanta/logs")


def test_file_values_and_extra_keys_are_attributes(write_config):
    write_config("record_video: true\ncustom: {depth: {x: 1}}\ntools:\n  adb_path: /opt/adb\n"
                 "devices:\n  - udid: emulator-5554\n    extra: yes\n  - app_package: b\n")
    with pytest.warns(ConfigKeyWarning):
        config = load_config()
    assert config.record_video is True
    assert config.custom.depth.x == 1
    assert (config.tools.adb_path, config.tools.scrcpy_path) == ("/opt/adb", "")
    assert (config.devices[0].udid, config.devices[0].extra, config.devices[0].app_package) == (
        "emulator-5554", True, None)
    assert config.devices[1].udid is None
    with pytest.raises(AttributeError):
        config.no_such_key


@pytest.mark.parametrize(
    "key, default, expected",
    [
        ("timeout", None, 30),
        ("tools.adb_path", None, "/opt/adb"),
        ("tools.missing", "fallback", "fallback"),
        ("devices.0.udid", None, "emulator-5554"),
        ("devices.0.app_package", "pkg", "pkg"),
        ("devices.5.udid", "none", "none"),
        ("record_video.deeper", 1, 1),
        ("nothing", None, None),
    ],
)
def test_get_config_value_follows_dotted_keys(write_config, key, default, expected):
    write_config("tools:\n  adb_path: /opt/adb\ndevices:\n  - udid: emulator-5554\n")
    assert load_config().get_config_value(key, default=default) == expected


def test_get_all_config_values_is_plain_data_and_a_copy(write_config):
    write_config("devices:\n  - udid: a\n")
    config = load_config()
    values = config.get_all_config_values()
    assert values["devices"] == [{"platform": "Android", "device_name": "auto", "udid": "a", "app_package": None}]
    assert values["tools"]["adb_path"] == ""
    values["tools"]["adb_path"] = "changed"
    assert config.tools.adb_path == ""


@pytest.mark.parametrize("text", ["- a\n- b\n", "devices: 3\n", "devices: [3]\n"])
def test_malformed_files_raise(write_config, text):
    write_config(text)
    with pytest.raises(ValueError):
        load_config()


def test_a_yaml_syntax_error_names_the_file_and_the_line(write_config, tmp_path):
    write_config("project_name: demo\ntools:\n  adb_path: [unclosed\noutput_dir: x\n")
    with pytest.raises(ValueError) as error:
        load_config()
    message = str(error.value)
    assert message.startswith(f"{tmp_path / 'orvanta.yaml'}, line ")
    assert "not valid YAML" in message


def test_text_that_is_not_utf8_names_the_file_and_the_line(write_config, tmp_path):
    (tmp_path / "orvanta.yaml").write_bytes(b"project_name: demo\ntools:\n  adb_path: C:\\Tools\\\xe9adb\n")
    with pytest.raises(ValueError) as error:
        load_config()
    assert str(error.value) == f"{tmp_path / 'orvanta.yaml'}, line 3: not valid UTF-8 text: invalid continuation byte"


@pytest.mark.parametrize(
    "text, key, expected",
    [
        ("tools: 5\n", "'tools'", "a mapping of keys"),
        ("screenshots_dir: 5\n", "'screenshots_dir'", "text"),
        ("recording_retention_days: ten\n", "'recording_retention_days'", "a number"),
        ("record_video: 'yes'\n", "'record_video'", "true or false"),
        ("timeout: true\n", "'timeout'", "a number"),
        ("tools:\n  adb_path: 7\n", "'tools.adb_path'", "text"),
        ("performance:\n  fast_typing: 1\n", "'performance.fast_typing'", "true or false"),
        ("devices:\n  - udid: emulator-5554\n  - app_package: [a]\n", "'devices[1].app_package'", "text"),
    ],
)
def test_a_known_key_of_the_wrong_kind_fails_when_the_file_loads(write_config, text, key, expected):
    write_config(text)
    with pytest.raises(ValueError, match=rf"orvanta\.yaml: {re.escape(key)} must be {expected}, got "):
        load_config()


@pytest.mark.parametrize("value", ["987654321012", "[AIzaListedKey]", "{key: AIzaMappedKey}"])
def test_an_api_key_of_the_wrong_kind_is_not_shown(write_config, value):
    write_config(f"gemini_api_key: {value}\n")
    with pytest.raises(ValueError, match=r"orvanta\.yaml: 'gemini_api_key' must be text, got \w+$") as error:
        load_config()
    assert "987654321012" not in str(error.value) and "AIza" not in str(error.value)


def test_the_configuration_shows_no_api_key(write_config):
    write_config("gemini_api_key: AIzaWrittenKey\nproject_name: demo\n")
    shown = repr(load_config())
    assert "AIzaWrittenKey" not in shown and "'gemini_api_key': '***'" in shown and "'demo'" in shown


@pytest.mark.parametrize("text, lines", [
    ("project_name: x\n\ntimout: 5\n", [3]),
    ("tools:\n  adb_path: ''\n  adbpath: /opt/adb\nperformance:\n  fast_typng: false\n", [3, 5]),
    ("devices:\n  - udid: a\n  - serial: abc\n    app_pakage: p\n", [3, 4]),
    ("{timout: 5, screenshot_dir: s}\n", [1, 1]),
])
def test_an_unknown_key_warns_at_its_line_of_orvanta_yaml(write_config, text, lines):
    write_config(text)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        load_config()
    assert [(w.filename, w.lineno) for w in caught] == [("orvanta.yaml", line) for line in lines]


def test_an_unknown_key_warns_once_per_process_under_the_default_filter(write_config):
    write_config("timout: 5\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("default")
        load_config()
        load_config()
    assert len(caught) == 1


DEVICE_KEYS = "known keys here: platform, device_name, udid, app_package"


@pytest.mark.parametrize("text, unknown", [
    (TEMPLATE, []),
    ("screenshot_dir: shots\ntimeout: 5\n", ["'screenshot_dir' (did you mean 'screenshots_dir'?)"]),
    ("timout: 5\n", ["'timout' (did you mean 'timeout'?)"]),
    ("tools:\n  adbpath: /opt/adb\nperformance:\n  fast_typng: false\n",
     ["'tools.adbpath' (did you mean 'tools.adb_path'?)", "'performance.fast_typng' (did you mean "
                                                          "'performance.fast_typing'?)"]),
    ("devices:\n  - udid: a\n  - serial: abc\n    app_pakage: p\n",
     [f"'devices[1].serial' ({DEVICE_KEYS})", "'devices[1].app_pakage' (did you mean 'devices[1].app_package'?)"]),
    ("my_team: {timout: 1}\n", ["'my_team' (known keys here: project_name, tools, output_dir, recordings_dir, "
                                 "screenshots_dir, record_video, mirror_screen, press_home_on_start, "
                                 "press_home_on_end, recording_retention_days, auto_scroll, timeout, performance, "
                                 "recorder_refresh_delay, gemini_api_key, gemini_model, devices)"]),
], ids=["template", "plural", "misspelt", "nested", "device", "own section"])
def test_unknown_keys_warn_naming_the_closest_known_key_and_the_file_still_loads(write_config, text, unknown):
    write_config(text)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        config = load_config()
    assert [(w.category, str(w.message)) for w in caught] == [
        (ConfigKeyWarning, f"orvanta.yaml: unknown key {key}; Orvanta does not read it") for key in unknown]
    assert config.screenshots_dir == ".orvanta/screenshots" and config.tools.adb_path in ("", "/opt/adb")
