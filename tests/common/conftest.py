import subprocess
import sys
import textwrap

import pytest


@pytest.fixture
def type_check(tmp_path):
    """type_check(*installed, flags=(), name=source, ...): writes the modules and runs mypy on them, and on the
    installed modules named in `installed`, against the installed stubs; returns mypy's error lines and its whole
    output (for the assertion message)."""

    def check(*installed, flags=(), **modules):
        for name, source in modules.items():
            (tmp_path / f"{name}.py").write_text(textwrap.dedent(source))
        checked = subprocess.run(
            [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
             "--no-error-summary", *flags, *(f"{name}.py" for name in modules),
             *(argument for module in installed for argument in ("-m", module))],
            cwd=tmp_path, capture_output=True, text=True, timeout=240)
        return checked.stdout.splitlines(), checked.stdout + checked.stderr

    return check
