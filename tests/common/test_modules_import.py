import importlib
import pkgutil

import orvanta


def test_every_built_extension_module_imports():
    found = []
    for info in pkgutil.walk_packages(orvanta.__path__, "orvanta."):
        if info.name.endswith("pytest_plugin"):
            continue
        importlib.import_module(info.name)
        found.append(info.name)
    assert "orvanta._common" in found
