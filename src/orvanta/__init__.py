"""Orvanta: test automation for Android apps through adb."""

from pathlib import Path
from typing import TYPE_CHECKING

# Loaded first: it sets up what every extension module of the package shares (the leak report at exit).
from orvanta import _common  # noqa: F401

__version__ = "0.1.0"

# Folder of the project template that `orvanta init` copies.
BOILERPLATE_DIR = Path(__file__).resolve().parent / "boilerplate"

if TYPE_CHECKING:
    # Type checkers and IDEs see the lazily loaded names as what they are.
    from orvanta.fixture_maker import DataFactory as DataFactory
else:

    def __getattr__(name):
        # DataFactory is loaded on first use so importing the package stays cheap.
        if name == "DataFactory":
            from orvanta.fixture_maker import DataFactory

            return DataFactory
        raise AttributeError(f"module 'orvanta' has no attribute {name!r}")
