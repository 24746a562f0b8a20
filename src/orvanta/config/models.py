"""The configuration object: `orvanta.yaml` of the working folder, with a default for every key Orvanta reads.

Every key is reachable as an attribute (`config.output_dir`, `config.tools.adb_path`,
`config.devices[0].udid`), also when the file does not set it. Keys the file adds beyond the known ones are
reachable the same way. API keys are not copied from the environment into this object: a value written as
"$NAME" names an environment variable and is resolved by the component that uses it.
"""

from __future__ import annotations

import copy
import difflib
import warnings
from pathlib import Path
from typing import Any

import yaml

CONFIG_FILE = "orvanta.yaml"

# Values of the keys that the file leaves unset.
DEFAULTS: dict[str, Any] = {
    "project_name": "Orvanta Project",
    "tools": {"adb_path": "", "scrcpy_path": "", "log_path": ".orvanta/logs"},
    "output_dir": ".orvanta",
    "recordings_dir": ".orvanta/recordings",
    "screenshots_dir": ".orvanta/screenshots",
    "record_video": False,
    "mirror_screen": False,
    "press_home_on_start": False,
    "press_home_on_end": False,
    "recording_retention_days": 5,
    "auto_scroll": False,
    "timeout": 30,
    "performance": {
        "wait_for_idle_timeout": 0,
        "dynamic_poll_min": 0.05,
        "dynamic_poll_max": 0.5,
        "ui_dump_cache_ttl": 0.3,
        "fast_typing": True,
    },
    "recorder_refresh_delay": 0.5,
    "gemini_api_key": "",
    "gemini_model": "gemini-1.5-flash",
    "devices": [],
}

DEVICE_DEFAULTS: dict[str, Any] = {"platform": "Android", "device_name": "auto", "udid": None, "app_package": None}

TEXT, NUMBER, SWITCH, MAPPING, LIST = "text", "a number", "true or false", "a mapping of keys", "a list"

# The kind of value each known key takes; a key left unset (or null) keeps its default.
KINDS: dict[str, Any] = {
    "project_name": TEXT,
    "tools": {"adb_path": TEXT, "scrcpy_path": TEXT, "log_path": TEXT},
    "output_dir": TEXT,
    "recordings_dir": TEXT,
    "screenshots_dir": TEXT,
    "record_video": SWITCH,
    "mirror_screen": SWITCH,
    "press_home_on_start": SWITCH,
    "press_home_on_end": SWITCH,
    "recording_retention_days": NUMBER,
    "auto_scroll": SWITCH,
    "timeout": NUMBER,
    "performance": {
        "wait_for_idle_timeout": NUMBER,
        "dynamic_poll_min": NUMBER,
        "dynamic_poll_max": NUMBER,
        "ui_dump_cache_ttl": NUMBER,
        "fast_typing": SWITCH,
    },
    "recorder_refresh_delay": NUMBER,
    "gemini_api_key": TEXT,
    "gemini_model": TEXT,
    "devices": LIST,
}

DEVICE_KINDS: dict[str, Any] = {"platform": TEXT, "device_name": TEXT, "udid": TEXT, "app_package": TEXT}

# Keys that hold a secret: an error about their value never shows it.
SECRET_KEYS = {"gemini_api_key"}

# Folder keys: an empty value counts as unset, so a folder is never the empty path (the working folder).
PATH_KEYS = {("output_dir",), ("recordings_dir",), ("screenshots_dir",), ("tools", "log_path")}


class ConfigSection:
    """Attribute access over one mapping of the configuration."""

    def __init__(self, values: dict[str, Any]) -> None:
        object.__setattr__(self, "_values", values)

    def __getattr__(self, name: str) -> Any:
        try:
            return self._values[name]
        except KeyError:
            raise AttributeError(f"configuration has no key {name!r}") from None

    def __setattr__(self, name: str, value: Any) -> None:
        self._values[name] = value

    def __repr__(self) -> str:
        shown = {name: "***" if name in SECRET_KEYS and value else value for name, value in to_plain(self).items()}
        return f"{type(self).__name__}({shown!r})"


class DeviceConfig(ConfigSection):
    """One entry of `devices`."""


class OrvantaConfig(ConfigSection):
    """The whole configuration."""

    def get_all_config_values(self) -> dict[str, Any]:
        """Every configuration value as a new mapping of plain data."""
        values: dict[str, Any] = to_plain(self)
        return values

    def get_config_value(self, key: object, default: Any = None) -> Any:
        """The value under `key` ("timeout", "tools.adb_path", "devices.0.udid"), else `default`."""
        value: Any = self.get_all_config_values()
        for part in str(key).split("."):
            if isinstance(value, dict) and part in value:
                value = value[part]
            elif isinstance(value, list) and part.isdigit() and int(part) < len(value):
                value = value[int(part)]
            else:
                return default
        return default if value is None else value


def to_plain(value: Any) -> Any:
    """Mappings, lists and plain values, with no configuration objects inside."""
    if isinstance(value, ConfigSection):
        value = value._values
    if isinstance(value, dict):
        return {name: to_plain(item) for name, item in value.items()}
    if isinstance(value, list):
        return [to_plain(item) for item in value]
    return copy.deepcopy(value)


def _merge(defaults: dict[str, Any], values: dict[Any, Any] | None,
           path: tuple[str, ...] = ()) -> dict[str, Any]:
    merged = copy.deepcopy(defaults)
    for name, value in (values or {}).items():
        name = str(name)
        if isinstance(merged.get(name), dict) and isinstance(value, dict):
            merged[name] = _merge(merged[name], value, path + (name,))
        elif value is None or (value == "" and path + (name,) in PATH_KEYS):
            continue
        else:
            merged[name] = value
    return merged


def _sections(values: dict[str, Any]) -> dict[str, Any]:
    # Nested mappings become sections so every level answers attribute access.
    return {
        name: ConfigSection(_sections(value)) if isinstance(value, dict) else value
        for name, value in values.items()
    }


def _is_kind(value: object, kind: str) -> bool:
    if kind == TEXT:
        return isinstance(value, str)
    if kind == NUMBER:
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    if kind == SWITCH:
        return isinstance(value, bool)
    if kind == LIST:
        return isinstance(value, list)
    return isinstance(value, dict)


def _check_kinds(values: dict[Any, Any], kinds: dict[str, Any], where: str = "") -> None:
    """Raises ValueError naming the first known key whose value is of the wrong kind."""
    for name, kind in kinds.items():
        value = values.get(name)
        if value is None:
            continue
        key = f"{where}{name}"
        expected = MAPPING if isinstance(kind, dict) else kind
        if not _is_kind(value, expected):
            shown = "" if name in SECRET_KEYS else f" {value!r}"
            raise ValueError(f"{CONFIG_FILE}: '{key}' must be {expected}, got {type(value).__name__}{shown}")
        if isinstance(kind, dict):
            _check_kinds(value, kind, f"{key}.")


def _check_retention(days: object) -> None:
    """Raises ValueError unless the retention of recordings is unset or 1 day or more: a smaller value (or NaN)
    would delete a recording made a moment ago at the next session start."""
    if days is not None and not days >= 1:  # type: ignore[operator]
        raise ValueError(f"{CONFIG_FILE}: 'recording_retention_days' must be 1 or more (the days a recording is "
                         f"kept), got {days!r}")


class ConfigKeyWarning(UserWarning):
    """orvanta.yaml sets a key that Orvanta does not read (a misspelt one, most often)."""


def _unknown_keys(values: dict[Any, Any], kinds: dict[str, Any],
                  where: str = "") -> list[tuple[str, str | None, list[str]]]:
    """(key as written in messages, closest known key or None) of each key the file sets that no kind lists."""
    found: list[tuple[str, str | None, list[str]]] = []
    for name, value in values.items():
        name = str(name)
        kind = kinds.get(name)
        if name not in kinds:
            close = difflib.get_close_matches(name, list(kinds), n=1)
            found.append((f"{where}{name}", f"{where}{close[0]}" if close else None, list(kinds)))
        elif isinstance(kind, dict) and isinstance(value, dict):
            found += _unknown_keys(value, kind, f"{where}{name}.")
    return found


def _key_lines(path: Path) -> dict[str, int]:
    """The line (from 1) of every key of the file, named as the warnings name it ("tools.adb_path",
    "devices[1].udid"); empty when the file cannot be read again."""
    lines: dict[str, int] = {}
    try:
        root = yaml.compose(path.read_bytes().decode("utf-8"))
    except (OSError, ValueError, yaml.YAMLError):
        return lines
    pending: list[tuple[Any, str]] = [(root, "")]
    while pending:
        node, where = pending.pop()
        if isinstance(node, yaml.MappingNode):
            for key, value in node.value:
                name = f"{where}{key.value}"
                lines.setdefault(name, key.start_mark.line + 1)
                pending.append((value, f"{name}."))
        elif isinstance(node, yaml.SequenceNode):
            pending += [(item, f"{where[:-1]}[{index}].") for index, item in enumerate(node.value)]
    return lines


# Where each unknown-key warning was shown in this process: each is shown once, as a warning of one source line.
_SHOWN_WARNINGS: dict[Any, Any] = {}


def _warn_unknown_keys(data: dict[Any, Any], path: Path) -> None:
    unknown = _unknown_keys(data, KINDS)
    for index, entry in enumerate(data.get("devices") or []):
        if isinstance(entry, dict):
            unknown += _unknown_keys(entry, DEVICE_KINDS, f"devices[{index}].")
    lines = _key_lines(path) if unknown else {}
    for key, close, known in unknown:
        hint = f"did you mean '{close}'?" if close else "known keys here: " + ", ".join(known)
        # Located in orvanta.yaml, at the key's line: that is where the user has something to change.
        warnings.warn_explicit(f"{CONFIG_FILE}: unknown key '{key}' ({hint}); Orvanta does not read it",
                               ConfigKeyWarning, CONFIG_FILE, lines.get(key, 1), registry=_SHOWN_WARNINGS)


def _read(path: Path) -> Any:
    raw = path.read_bytes()
    try:
        return yaml.safe_load(raw.decode("utf-8"))
    except UnicodeDecodeError as error:
        line = raw.count(b"\n", 0, error.start) + 1
        raise ValueError(f"{path.resolve()}, line {line}: not valid UTF-8 text: {error.reason}") from error
    except yaml.YAMLError as error:
        mark = getattr(error, "problem_mark", None)
        place = f", line {mark.line + 1}, column {mark.column + 1}" if mark is not None else ""
        problem = getattr(error, "problem", None) or str(error)
        raise ValueError(f"{path.resolve()}{place}: not valid YAML: {problem}") from error


def _device(index: int, entry: object) -> DeviceConfig:
    if not isinstance(entry, dict):
        raise ValueError(f"{CONFIG_FILE}: each entry of 'devices' must be a mapping, got {entry!r}")
    _check_kinds(entry, DEVICE_KINDS, f"devices[{index}].")
    return DeviceConfig(_sections(_merge(DEVICE_DEFAULTS, entry)))


def load_config() -> OrvantaConfig:
    """Reads `orvanta.yaml` from the working folder; without the file every key has its default."""
    path = Path(CONFIG_FILE)
    data: Any = {}
    if path.is_file():
        data = _read(path) or {}
        if not isinstance(data, dict):
            raise ValueError(f"{CONFIG_FILE}: the top level must be a mapping of keys")
        _check_kinds({str(name): value for name, value in data.items()}, KINDS)
        _check_retention(data.get("recording_retention_days"))
        _warn_unknown_keys(data, path)
    values = _merge(DEFAULTS, data)
    devices = values.pop("devices")
    values = _sections(values)
    values["devices"] = [_device(index, entry) for index, entry in enumerate(devices)]
    return OrvantaConfig(values)


__all__ = ["load_config", "ConfigKeyWarning", "OrvantaConfig", "ConfigSection", "DeviceConfig", "DEFAULTS", "DEVICE_DEFAULTS"]
