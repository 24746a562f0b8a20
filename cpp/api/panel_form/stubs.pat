# The screen attributes that subclasses set, and the fields in the instance __dict__, for type checkers (added to
# the generated stub; see docs/contributing.md).
PanelForm\.SCREEN_IDENTIFIER$:
    SCREEN_IDENTIFIER: str | None = None

PanelForm\.SCREEN_TITLE$:
    SCREEN_TITLE: str | None = None

PanelForm.__prefix__:
    mobile: Mobile
    ok: ElementAPI
    cancel: ElementAPI
    save: ElementAPI
    yes: ElementAPI
    no: ElementAPI
