"""orvanta.self_mend loads without Selenium; every ordinary error of a lookup then counts as a miss."""

import json
import subprocess
import sys

SCRIPT = r"""
import json, sys
sys.modules["selenium"] = None
import orvanta.self_mend as mend

class Driver:
    def find_element(self, by, value):
        if value == "ok":
            return "element"
        raise {"a": LookupError, "b": ValueError}[value]("miss")

report = {"bound": [mend.NoSuchElementException is Exception, mend.WebDriverException is Exception]}
result = mend.LocatorChain(("id", "a"), ("id", "b"), ("id", "ok")).find(Driver())
report["found"] = [result.element, result.healed, result.attempts]
try:
    mend.LocatorChain(("id", "a"), ("id", "b")).find(Driver())
except mend.OrvantaError as error:
    report["failed"] = str(error)
print("REPORT " + json.dumps(report))
"""


def test_self_mend_loads_without_selenium_and_counts_ordinary_errors_as_misses():
    run = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    line = next(line for line in run.stdout.splitlines() if line.startswith("REPORT "))
    assert json.loads(line[len("REPORT "):]) == {
        "bound": [True, True],
        "found": ["element", True, 3],
        "failed": "All 2 locators failed for '('id', 'a')'. Tried: ('id', 'a'), ('id', 'b')",
    }
