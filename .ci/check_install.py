"""Checks an installed orvanta: every extension module that CMakeLists.txt lists is installed, imports, and has
its .pyi stub beside it; the package is marked as typed. Run with the installed interpreter, from outside the
checkout, so that nothing but the install is imported:

    python check_install.py /path/to/CMakeLists.txt
"""

import importlib
import importlib.util
import re
import sys
from pathlib import Path


def listed_modules(cmakelists):
    """orvanta.x.y of every orvanta_module(<name> <x/y>) line."""
    lines = re.findall(r"^orvanta_module\(\s*\S+\s+(\S+)\s*\)", Path(cmakelists).read_text(), re.MULTILINE)
    return ["orvanta." + subpath.replace("/", ".") for subpath in lines]


def main(cmakelists):
    names = listed_modules(cmakelists)
    problems = []
    for name in names:
        try:
            module = importlib.import_module(name)
        except Exception as error:
            problems.append(f"{name}: import failed: {type(error).__name__}: {error}")
            continue
        origin = Path(module.__file__)
        if importlib.util.find_spec(name).loader.__class__.__name__ != "ExtensionFileLoader":
            problems.append(f"{name}: not an extension module ({origin})")
        stub = origin.parent / (origin.name.split(".", 1)[0] + ".pyi")
        if not stub.is_file() or not stub.read_text().strip():
            problems.append(f"{name}: no stub at {stub}")
    package = Path(importlib.import_module("orvanta").__file__).parent
    if not (package / "py.typed").is_file():
        problems.append(f"orvanta: no py.typed in {package}")
    for problem in problems:
        print(problem, file=sys.stderr)
    print(f"{len(names)} modules from {package}: {'all import, each with its stub' if not problems else 'FAILED'}")
    return 1 if problems or not names else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
