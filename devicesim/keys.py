"""Android key codes used by `input keyevent`."""

NAMES = {
    "UNKNOWN": 0, "SOFT_LEFT": 1, "SOFT_RIGHT": 2, "HOME": 3, "BACK": 4, "CALL": 5, "ENDCALL": 6,
    "STAR": 17, "POUND": 18, "DPAD_UP": 19, "DPAD_DOWN": 20, "DPAD_LEFT": 21, "DPAD_RIGHT": 22,
    "DPAD_CENTER": 23, "VOLUME_UP": 24, "VOLUME_DOWN": 25, "POWER": 26, "CAMERA": 27, "CLEAR": 28,
    "COMMA": 55, "PERIOD": 56, "TAB": 61, "SPACE": 62, "ENTER": 66, "DEL": 67, "GRAVE": 68, "MINUS": 69,
    "EQUALS": 70, "LEFT_BRACKET": 71, "RIGHT_BRACKET": 72, "BACKSLASH": 73, "SEMICOLON": 74,
    "APOSTROPHE": 75, "SLASH": 76, "AT": 77, "MENU": 82, "SEARCH": 84, "ESCAPE": 111, "FORWARD_DEL": 112,
    "CTRL_LEFT": 113, "CTRL_RIGHT": 114, "MOVE_HOME": 122, "MOVE_END": 123, "APP_SWITCH": 187,
    "WAKEUP": 224, "SLEEP": 223,
}
for _i in range(10):
    NAMES[str(_i)] = 7 + _i
for _i, _c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZ"):
    NAMES[_c] = 29 + _i

CHARS = {7 + i: str(i) for i in range(10)}
CHARS.update({29 + i: c for i, c in enumerate("abcdefghijklmnopqrstuvwxyz")})
CHARS.update({55: ",", 56: ".", 62: " ", 68: "`", 69: "-", 70: "=", 71: "[", 72: "]", 73: "\\", 74: ";",
              75: "'", 76: "/", 77: "@", 17: "*", 18: "#"})
SHIFT_CHARS = {7: ")", 8: "!", 9: "@", 10: "#", 11: "$", 12: "%", 13: "^", 14: "&", 15: "*", 16: "(",
               55: "<", 56: ">", 69: "_", 70: "+", 74: ":", 75: '"', 76: "?", 62: " "}

META = {"CTRL_ON": 0x1000, "CTRL_LEFT_ON": 0x2000, "SHIFT_ON": 0x1, "SHIFT_LEFT_ON": 0x40,
        "ALT_ON": 0x2, "META_ON": 0x10000}


def parse_keycode(s: str):
    """Key code from a number or a name (with or without KEYCODE_); None when unknown."""
    if s.lstrip("-").isdigit():
        return int(s)
    name = s.upper()
    if name.startswith("KEYCODE_"):
        name = name[8:]
    return NAMES.get(name)
