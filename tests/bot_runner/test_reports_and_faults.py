"""Report files as JSON text, never replacing another; a server that refuses or answers garbage gives a clear
error and leaves no report behind."""

import json
import socket

import pytest

from orvanta.commands import core as c
from orvanta.runtime.agent_client import AgentServerError
from orvanta.runtime.bot_runner import AgentRuntimeExecutor
from orvanta.runtime.queue import FlowContext

REPORT = {"status": "PASSED", "title": "Café ☕ 😀", "empty_list": [], "empty_object": {}, "count": 3,
          "ratio": 0.5, "flag": False, "nothing": None,
          "step_results": [{"step_index": 1, "action": "tap_text", "nested": {"z": 1, "a": [1, [2, {}]]}}]}


def test_a_report_file_is_the_report_as_indented_ascii_json(make_executor):
    executor = make_executor()
    executor._write_report("AGENT_X_1", REPORT)
    data = (executor.output_dir / "AGENT_X_1.json").read_bytes()
    assert data.decode("utf-8") == json.dumps(REPORT, indent=2)
    assert data.startswith(b'{\n  "status": "PASSED",\n  "title": "Caf\\u00e9 \\u2615 \\ud83d\\ude00",\n'
                           b'  "empty_list": [],\n  "empty_object": {},')
    assert not data.endswith(b"\n")


def test_a_report_file_never_replaces_another(make_executor):
    executor = make_executor()
    (executor.output_dir / "AGENT_X_1.json").write_text("earlier", encoding="utf-8")
    executor._write_report("AGENT_X_1", {"status": "PASSED", "n": 1})
    executor._write_report("AGENT_X_1", {"status": "PASSED", "n": 2})
    files = {p.name: p.read_text(encoding="utf-8") for p in executor.output_dir.iterdir()}
    assert files == {"AGENT_X_1.json": "earlier", "AGENT_X_1.2.json": json.dumps({"status": "PASSED", "n": 1},
                                                                                indent=2),
                     "AGENT_X_1.3.json": json.dumps({"status": "PASSED", "n": 2}, indent=2)}


def test_a_report_that_cannot_be_written_leaves_no_file_and_keeps_the_last_execution(make_executor):
    executor = make_executor()
    first = executor.execute_command(c.TapCommand("Login"))
    folder = executor.output_dir
    executor.output_dir = folder / "removed"
    with pytest.raises(FileNotFoundError):
        executor.execute_command(c.TapCommand("Login"))
    assert executor.last_execution.report is first
    executor.output_dir = folder
    with pytest.raises(TypeError):
        executor._write_report("AGENT_Y", {"status": "PASSED", "value": object()})
    assert [p.name for p in folder.iterdir()] == [executor.last_execution.testcase_id + ".json"]


@pytest.fixture
def refusing_url():
    """A loopback port that refuses connections: bound (so no other test takes it) but not listening."""
    with socket.socket() as bound:
        bound.bind(("127.0.0.1", 0))
        yield "http://127.0.0.1:%d" % bound.getsockname()[1]


@pytest.mark.parametrize("fault, message", [
    (("POST", "/testcases", 503, "Service Unavailable"),
     "answered POST /testcases with HTTP 503: Service Unavailable"),
    (("POST", "/executions", 500, "<html>boom</html>"), "answered POST /executions with HTTP 500: <html>boom</html>"),
    (("POST", "/executions", 201, "not json"), "answered POST /executions with a body that is not JSON: 'not json'"),
    (("POST", "/executions", 201, '{"id": "x"}'), "answered POST /executions with {'id': 'x'} where an object "
                                                  "with an executionId was expected"),
    (("GET", "/executions/", 200, "<garbage>"), "answered GET /executions/exec-1 with a body that is not JSON"),
    (("GET", "/executions/", 200, '["PASSED"]'), "answered GET /executions/exec-1 with ['PASSED'] where a report "
                                                 "object was expected"),
    (("GET", "/executions/", 404, '{"error": "gone"}'), "answered GET /executions/exec-1 with HTTP 404"),
    (("GET", "/devices", 200, '{"devices": []}'), "answered GET /devices with {'devices': []} where a list of "
                                                  "device objects was expected"),
    (("GET", "/devices", 200, '["A"]'), "where a list of device objects was expected"),
])
@pytest.mark.parametrize("live", ["1", "0"])
def test_a_server_answering_garbage_gives_a_clear_error_and_no_report(make_executor, agent_server, fault, message,
                                                                     live):
    agent_server.fault = fault
    executor = make_executor(LIVE=live)
    context = FlowContext()
    context.add_command(c.TapCommand("Login"))
    with pytest.raises(AgentServerError) as raised:
        if live == "1":
            executor.execute_command(c.TapCommand("Login"))
        else:
            executor.finalize(context, "test_login")
    assert "Android Agent server" in str(raised.value) and message in str(raised.value)
    assert list(executor.output_dir.iterdir()) == []
    assert executor.last_execution is None


def test_a_server_that_is_not_there_gives_a_clear_error(agent_env, agent_folder, refusing_url):
    url = refusing_url
    agent_env(SERVER=url, DEVICE_ID="pixel-7")
    executor = AgentRuntimeExecutor()
    with pytest.raises(AgentServerError, match=r"Android Agent server %s cannot be reached \(POST /testcases\)"
                                               % url):
        executor.execute_command(c.TapCommand("Login"))
    assert list(executor.output_dir.iterdir()) == []


@pytest.mark.parametrize("case", ["status line one byte at a time", "body one byte at a time", "body without end"])
def test_a_server_that_trickles_is_cut_off_at_the_timeout(trickler, elapsed, case):
    from orvanta.runtime.agent_client import AgentServerClient

    assert AgentServerClient("http://127.0.0.1:1").request_timeout == 30.0
    devices = trickler.answer(json.dumps([{"id": "device-1", "status": "ONLINE"}]))
    endless = b"HTTP/1.1 200 OK\r\n\r\n["  # no length: the body goes on until the server closes
    slow = {
        "status line one byte at a time": lambda: trickler(devices, interval=0.1),
        "body one byte at a time": lambda: trickler(devices, interval=0.1, at_once=trickler.head(devices)),
        "body without end": lambda: trickler(endless, interval=0.05, at_once=len(endless), endless=True),
    }[case]()
    client = AgentServerClient(slow.url, request_timeout=0.5)
    with pytest.raises(AgentServerError) as raised:
        client.list_devices()
    assert elapsed() < 2.5  # the answer alone takes 4 s or more
    assert str(raised.value) == (f"Android Agent server {slow.url} gave no complete answer to GET /devices within "
                                 "the timeout of 0.5 seconds")


def test_execution_ids_are_quoted_into_the_path(agent_server):
    from orvanta.runtime.agent_client import AgentServerClient

    client = AgentServerClient(agent_server.url + "/")
    with pytest.raises(AgentServerError, match="HTTP 404"):
        client.get_execution("../devices?x=1")
    assert agent_server.paths == [("GET", "/executions/..%2Fdevices%3Fx%3D1")]


def test_a_write_that_fails_part_way_removes_its_partial_file(make_executor, monkeypatch):
    import builtins
    import errno

    real_open = builtins.open

    class FullDisk:
        def __init__(self, file):
            self.file = file

        def write(self, text):
            self.file.write(text[:10])
            self.file.flush()
            raise OSError(errno.ENOSPC, "No space left on device")

        def close(self):
            self.file.close()

    executor = make_executor()
    with monkeypatch.context() as patch:
        patch.setattr(builtins, "open", lambda *args, **kwargs: FullDisk(real_open(*args, **kwargs)))
        with pytest.raises(OSError, match="No space left"):
            executor._write_report("AGENT_Z", REPORT)
    assert list(executor.output_dir.iterdir()) == []


def test_a_password_in_the_server_url_is_not_shown(agent_env, agent_folder, refusing_url):
    port = refusing_url.rpartition(":")[2]
    agent_env(SERVER="http://tester:s3cret@127.0.0.1:%s" % port, DEVICE_ID="pixel-7")
    executor = AgentRuntimeExecutor()
    with pytest.raises(AgentServerError) as raised:
        executor.execute_command(c.TapCommand("Login"))
    assert "http://tester:***@127.0.0.1:%s cannot be reached" % port in str(raised.value)
    assert "s3cret" not in str(raised.value)


def strict_json(text):
    """json.loads that refuses NaN and Infinity, as every other JSON reader does."""
    def refuse(constant):
        raise ValueError("not JSON: " + constant)
    return json.loads(text, parse_constant=refuse)


def test_numbers_json_cannot_hold_are_written_as_null(make_executor):
    executor = make_executor()
    report = {"status": "PASSED", "ratio": float("nan"),
              "limits": [float("inf"), -float("inf"), 1.5, (2.0, float("nan"))], "nested": {"deep": [{"x": float("nan")}]}}
    executor._write_report("AGENT_NAN", report)
    text = (executor.output_dir / "AGENT_NAN.json").read_text(encoding="utf-8")
    assert strict_json(text) == {"status": "PASSED", "ratio": None, "limits": [None, None, 1.5, [2.0, None]],
                                 "nested": {"deep": [{"x": None}]}}
    assert text == json.dumps(strict_json(text), indent=2)
    assert report["ratio"] != report["ratio"]  # the report itself is left as it came


def test_a_report_that_holds_itself_is_refused_and_leaves_no_file(make_executor):
    executor = make_executor()
    report = {"status": "PASSED", "ratio": float("nan")}
    report["self"] = [report]
    with pytest.raises(ValueError, match="Circular reference"):
        executor._write_report("AGENT_LOOP", report)
    assert list(executor.output_dir.iterdir()) == []


LONG_NAMES = ["test_checkout[" + "x" * 240 + "]", "test_café[" + "é" * 135 + "]"]


@pytest.mark.parametrize("name", LONG_NAMES, ids=["ascii", "accented"])
def test_a_long_test_name_keeps_its_report_and_its_verdict(make_executor, agent_server, name):
    agent_server.reports = lambda *args: [{"status": "FAILED", "step_results": [
        {"step_index": 1, "action": "tap_text", "status": "FAIL", "message": "Element not found"}]}]
    executor = make_executor(LIVE="0")
    context = FlowContext()
    context.add_command(c.TapCommand("Pay"))
    with pytest.raises(AssertionError, match="^Android Agent execution failed: 1:tap_text Element not found$"):
        executor.finalize(context, name)
    [testcase] = agent_server.sent("POST", "/testcases")
    assert testcase["name"] == name
    [report_file] = executor.output_dir.iterdir()
    assert len(report_file.name.encode("utf-8")) <= 200
    assert report_file.name.startswith(testcase["testCaseId"][:40]) and report_file.suffix == ".json"
    kept = json.loads(report_file.read_text(encoding="utf-8"))
    assert kept["testCaseId"] == testcase["testCaseId"] == executor.last_execution.testcase_id
    assert kept["status"] == "FAILED"


def test_long_ids_that_differ_only_at_the_end_get_files_of_their_own(make_executor):
    executor = make_executor()
    first, second = "AGENT_" + "X" * 300 + "_1", "AGENT_" + "X" * 300 + "_2"
    for testcase_id in (first, second, first):
        executor._write_report(testcase_id, {"status": "PASSED"})
    files = sorted(executor.output_dir.iterdir())
    assert len(files) == 3 and len({p.name.split(".")[0] for p in files}) == 2
    assert sorted(json.loads(p.read_text(encoding="utf-8"))["testCaseId"] for p in files) == [first, first, second]
    executor._write_report("AGENT_SHORT", {"status": "PASSED"})  # a short id is written as it comes
    assert json.loads((executor.output_dir / "AGENT_SHORT.json").read_text(encoding="utf-8")) == {"status": "PASSED"}


KILLED_WHILE_WRITING = r"""
import builtins, os, signal, sys
from orvanta.runtime.bot_runner import AgentRuntimeExecutor

real_open = builtins.open

class Killed:
    def __init__(self, file):
        self.file = file

    def write(self, text):
        self.file.write(text[: len(text) // 2])
        self.file.flush()
        os.kill(os.getpid(), signal.SIGKILL)

    def close(self):
        self.file.close()

builtins.open = lambda *args, **kwargs: Killed(real_open(*args, **kwargs))
AgentRuntimeExecutor()._write_report("AGENT_BIG", {"status": "PASSED", "log": ["line %d" % i for i in range(50000)]})
"""


def test_a_process_killed_while_writing_leaves_no_partial_report(make_executor, agent_env):
    import subprocess
    import sys

    executor = make_executor()
    result = subprocess.run([sys.executable, "-c", KILLED_WHILE_WRITING], capture_output=True, timeout=60)
    assert result.returncode == -9, result.stderr
    assert [p.name for p in executor.output_dir.iterdir() if not p.name.startswith(".")] == []
    executor._write_report("AGENT_BIG", {"status": "PASSED"})  # the name is still free
    assert strict_json((executor.output_dir / "AGENT_BIG.json").read_text(encoding="utf-8")) == {"status": "PASSED"}
