"""A dump handed over by the process runner comes with its UTF-8 text, which the engine parses instead of
encoding the str again: every reading must equal the reading of the same str handed over alone."""

import subprocess

import pytest

from engine_fakes import CAT
from orvanta import _common
from orvanta.runtime.device_runner import ADBRuntime
from test_dump_parsing import MALFORMED, WELL_FORMED

B = "bounds='[0,0][10,10]'"
HEAD = b"<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>"

# Raw outputs of `cat`, as adb hands them over: the runner drops bytes that are not UTF-8 and makes line
# ends LF before the engine sees the text.
RAW_DUMPS = [
    HEAD + "<hierarchy><node text='Größe ΣΑΣ İstanbul' content-desc=' 🙂 Ünïcode ' resource-id='a:id/ÄÖ' "
           "class='Écran' bounds='[0,0][100,100]' clickable='true'/></hierarchy>".encode(),
    HEAD + b"<hierarchy><node text='bad \xff\xfe byte \xc3' bounds='[0,0][10,10]'/>"
           b"<node text='caf\xc3\xa9 \xed\xa0\x80 surrogate' bounds='[0,0][20,20]'/></hierarchy>",
    HEAD + b"\r\n<hierarchy>\r\n<node text='line\r\nend \xc3\xa9' bounds='[0,0][10,10]'/>\r"
           b"<node text='cr\ronly' bounds='[0,0][30,30]'/>\r\n</hierarchy>\r\n",
    # Read by ElementTree (a comment), and not XML at all.
    "<a><!-- é --><n text='Ω' bounds='[0,0][4,4]'/></a>".encode(),
    "<a><n text='é'></a>".encode(),
] + [("é" + xml).encode() for xml in WELL_FORMED[:6]] + [xml.encode() + "é".encode() for xml in MALFORMED[:8]]

TARGETS = ["größe σας", "🙂", "a:id/äö", "xpath=//Écran", "bounds=0,0,10,10", "byte", "end é", "cr", "Ω", "é"]


class RunnerAdb:
    """A runner that hands over the record the process runner makes for the given raw stdout of `cat`."""

    def __init__(self, raw, through_runner):
        self.raw = raw
        self.through_runner = through_runner

    def __call__(self, args):
        if list(args) != CAT:
            return subprocess.CompletedProcess(args, 0, "", "")
        record = _common.completed(args, 0, self.raw, b"")
        if self.through_runner:
            return record
        return subprocess.CompletedProcess(args, 0, record.stdout, "")  # the same text, without its UTF-8


def readings(tmp_path, raw, through_runner):
    engine = ADBRuntime(log_path=str(tmp_path / "logs"))
    engine._run_adb = RunnerAdb(raw, through_runner)
    found = {target: engine.find_coordinates(target, force_refresh=True) for target in TARGETS}
    engine.invalidate_hierarchy_cache()
    return (engine.get_screen_hierarchy(), dict(engine._known_coords), found, engine.get_all_elements(),
            engine.get_all_text(), engine.get_element_text_recursive("xpath=//node"))


@pytest.mark.parametrize("raw", RAW_DUMPS)
def test_the_runner_s_utf8_text_reads_as_its_str_does(tmp_path, logs, raw):
    assert readings(tmp_path, raw, True) == readings(tmp_path, raw, False)
    # The errors logged on both roads are the same, in the same order.
    errors = [m for level, m in logs if level == "ERROR"]
    assert errors[:len(errors) // 2] == errors[len(errors) // 2:]


@pytest.mark.parametrize("raw, paired", [(b"plain ascii\n", False), ("é\r\n".encode(), True), (b"\xff", False)])
def test_only_a_text_that_is_not_ascii_carries_its_utf8(raw, paired):
    record = _common.completed(["x"], 0, raw, b"")
    assert record.stdout == raw.decode("utf-8", "ignore").replace("\r\n", "\n")
    if paired:
        text, utf8 = record._stdout_utf8
        assert text is record.stdout and utf8 == record.stdout.encode()
    else:
        assert not hasattr(record, "_stdout_utf8")


def test_a_replaced_stdout_is_parsed_from_its_own_text(tmp_path):
    record = _common.completed(CAT, 0, "<a><n text='é' bounds='[0,0][2,2]'/></a>".encode(), b"")
    record.stdout = "<a><n text='ü' bounds='[0,0][4,4]'/></a>"
    engine = ADBRuntime(log_path=str(tmp_path / "logs"))
    engine._run_adb = lambda args: record if list(args) == CAT else subprocess.CompletedProcess(args, 0, "", "")
    assert engine.find_coordinates("ü") == (2, 2)
    assert engine.find_coordinates("é") is None

