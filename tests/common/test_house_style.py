"""The C++ sources keep to the one way of raising, importing, reading module globals, building text, letting the
GIL go and pausing that docs/contributing.md gives, so a newcomer copying any file copies the house style."""

import pathlib
import re

import pytest

CPP = pathlib.Path(__file__).resolve().parents[2] / "cpp"

# Where the one helper itself is written, the old spelling is allowed.
HELPERS = {"common/pytext.cpp", "common/pytext.hpp", "common/gil.cpp", "common/gil.hpp"}

OTHER_SPELLINGS = [
    ("PyErr_SetString", "raise with py::raise(PyExc_..., message)"),
    ("PyErr_Format", "raise with py::raise(PyExc_..., message)"),
    ("PyErr_SetObject", "raise with py::raise(instance)"),
    ("PyErr_NewException", "make exception classes with pyclass::make"),
    (r"throw nb::(?!python_error)\w+_error\(", "raise with py::raise(PyExc_..., message)"),
    (r"throw std::runtime_error\(", "raise with py::raise(PyExc_RuntimeError, message)"),
    (r"nb::module_::import_\(", "import with py::import"),
    (r'\.attr\("format"\)', "build text with py::pyformat"),
    (r"nb::cast<std::string>\(", "read a str's text with py::utf8 (a lone surrogate raises UnicodeEncodeError)"),
    (r'attr\("type"\)\(', "make classes with pyclass::make"),
    (r"nb::object \w+\(const char\* name\) \{ return py::import\(", "read module globals through py::Module"),
    (r"gil_scoped_release|PyEval_SaveThread|Py_BEGIN_ALLOW_THREADS", "let the GIL go with gil::released"),
    (r"gil_scoped_acquire|PyGILState_Ensure|PyEval_RestoreThread", "take the GIL from native code with gil::held"),
    (r'import\("time"\)\.attr\("sleep"\)', "pause with clock::sleep"),
]


def sources():
    for path in sorted(CPP.rglob("*")):
        if path.suffix in {".cpp", ".hpp"} and str(path.relative_to(CPP)) not in HELPERS:
            yield path


@pytest.mark.parametrize("pattern, way", OTHER_SPELLINGS, ids=[way for _, way in OTHER_SPELLINGS])
def test_one_spelling(pattern, way):
    found = [
        f"{path.relative_to(CPP)}:{number}: {line.strip()}"
        for path in sources()
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1)
        if re.search(pattern, line)
    ]
    assert not found, f"{way} (docs/contributing.md):\n" + "\n".join(found)
