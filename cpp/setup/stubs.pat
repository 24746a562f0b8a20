# Fields in the instance __dict__, for type checkers (added to the generated stub; see docs/contributing.md).
# They close the class: the field `os` declared before the methods would hide the module `os` from their
# signatures (os.PathLike).
SetupManager.__suffix__:
    os: str
    is_mac: bool
    is_windows: bool
