"""orvanta.waits loads without Selenium, and every wait then fails with the error of the missing piece."""

import json
import subprocess
import sys

SCRIPT = r"""
import json, logging, sys
sys.modules["selenium"] = None
import orvanta.waits as waits

class Driver:
    def find_element(self, *locator):
        raise LookupError("absent")

logging.basicConfig(level=logging.DEBUG, stream=sys.stdout, format="%(name)s %(message)s")
waiter = waits.Waiter(Driver())
report = {"bound": [waits.TimeoutException is Exception, waits.ec is None, waits.WebDriverWait is None]}
for name, args in [("until", (bool,)), ("for_presence", (("id", "a"),)), ("for_text_equals", (("id", "a"), "x")),
                   ("for_android_toast", ("Saved",))]:
    try:
        getattr(waiter, name)(*args)
    except Exception as error:
        report[name] = [type(error).__name__, str(error)]
print("REPORT " + json.dumps(report))
"""


def test_waits_load_without_selenium_and_fail_when_called():
    run = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    report = json.loads(next(line for line in lines if line.startswith("REPORT "))[len("REPORT "):])
    assert report == {
        "bound": [True, True, True],
        "until": ["TypeError", "'NoneType' object is not callable"],
        "for_presence": ["AttributeError", "'NoneType' object has no attribute 'presence_of_element_located'"],
        "for_text_equals": ["TypeError", "'NoneType' object is not callable"],
        "for_android_toast": ["TypeError", "'NoneType' object is not callable"],
    }
    # the expected-condition wait logs its start line before it fails
    assert "orvanta.waits wait:presence  ('id', 'a')  timeout=10.0s" in lines
