# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
ModelGate.__prefix__:
    \import typing
    config_path: str
    config: dict[str, typing.Any]
