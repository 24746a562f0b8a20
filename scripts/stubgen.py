"""Writes the .pyi stubs of the extension modules at build time (CMake runs it after the modules are built).

    stubgen.py --src SRC --cpp CPP --out OUT orvanta.x.y=/path/to/built/y.so ...

Each module is imported from its freshly built file (its package's Python parts from SRC, the other built
modules from their files, so modules that import each other at load work), and nanobind's stub generator
writes OUT/orvanta/x/y.pyi. A file CPP/x/y/stubs.pat, when present, adds to the stub what the generator
cannot see, such as the fields a class keeps in its instance __dict__ (nanobind pattern-file syntax).
"""

import argparse
import importlib.abc
import importlib.util
import sys
from pathlib import Path


class BuiltModules(importlib.abc.MetaPathFinder):
    """Finds each extension module at the file the build made."""

    def __init__(self, files):
        self.files = files

    def find_spec(self, fullname, path=None, target=None):
        file = self.files.get(fullname)
        return None if file is None else importlib.util.spec_from_file_location(fullname, file)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", required=True, help="folder that holds the package's Python sources")
    parser.add_argument("--cpp", required=True, help="folder that holds the modules' C++ folders")
    parser.add_argument("--out", required=True, help="folder to write orvanta/.../<module>.pyi into")
    parser.add_argument("modules", nargs="+", metavar="NAME=FILE")
    options = parser.parse_args(argv)

    files = dict(entry.split("=", 1) for entry in options.modules)
    sys.path.insert(0, options.src)
    sys.meta_path.insert(0, BuiltModules(files))
    from nanobind import stubgen

    for name in sorted(files):
        parts = name.split(".")[1:]
        output = Path(options.out, "orvanta", *parts).with_suffix(".pyi")
        arguments = ["-q", "-P", "-m", name, "-o", str(output)]
        patterns = Path(options.cpp, *parts, "stubs.pat")
        if patterns.is_file():
            arguments += ["-p", str(patterns)]
        stubgen.main(arguments)


if __name__ == "__main__":
    main()
