# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
PrivacyShield.__prefix__:
    \import tkinter
    root: tkinter.Tk
    system: str
    _enabled: bool
    _focus_bindings: list[str]
    _watermark_canvas: tkinter.Canvas | None
    _overlay_label: tkinter.Label | None
    _registered_sensitive_widgets: list[tkinter.Misc]
    _saved_show_chars: dict[tkinter.Misc, str]
    _disabled_for_screen_sharing: bool
