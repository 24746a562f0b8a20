# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
Waiter.__prefix__:
    \import typing
    _driver: typing.Any
    _default_timeout: float
    _poll_frequency: float
