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
