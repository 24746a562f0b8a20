# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
FormShell.__prefix__:
    \import typing
    _driver: typing.Any
    _waiter: Waiter
    _actions: Actions

BaseWindow.__prefix__:
    \import orvanta.api.mobile
    mobile: orvanta.api.mobile.Mobile
