# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
ADBRuntime.__prefix__:
    \import typing
    serial: str | None
    is_windows: bool
    adb_bin: str
    scrcpy_bin: str
    cmd_prefix: list[str]
    _mirror_proc: typing.Any
    _network_proc: typing.Any
    _log_proc: typing.Any
    _network_file: str
    _log_file: str
    _cached_xml: str | None
    _last_dump_time: float
    cache_ttl: float
    _known_coords: dict[str, tuple[int, int]]
    _screen_mutated: bool

ChildProcess.__prefix__:
    args: list[str]
