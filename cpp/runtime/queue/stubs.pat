# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
FlowContext.__prefix__:
    \import typing
    commands: list[typing.Any]
