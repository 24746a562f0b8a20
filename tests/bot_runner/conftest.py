"""A stand-in Android Agent server: a real HTTP server on a free loopback port, speaking the JSON interface of
orvanta.runtime.agent_client, with switches for the failures that matter."""

import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest


def passed_report(execution_id, testcase, device_id):
    return {"executionId": execution_id, "testCaseId": testcase["testCaseId"], "deviceId": device_id,
            "status": "PASSED",
            "step_results": [{"step_index": index, "action": step["action"], "status": "PASS", "message": "ok"}
                             for index, step in enumerate(testcase["steps"], 1)]}


class StandInAgentServer:
    """Keeps test cases and executions in memory.

    `devices`: what GET /devices lists. `reports(execution_id, testcase, device_id)`: the list of reports an
    execution goes through, one per GET of it, the last one repeated. `fault`: (method, path prefix, status,
    body text) answered instead of the normal answer. `requests`: (method, path, body text) of every request.
    """

    def __init__(self):
        self.devices = [{"id": "device-1", "status": "ONLINE"}]
        self.reports = lambda execution_id, testcase, device_id: [passed_report(execution_id, testcase, device_id)]
        self.fault = None
        self.requests = []
        self.testcases = {}
        self.executions = {}
        self._lock = threading.Lock()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                server._serve(self, "GET")

            def do_POST(self):
                server._serve(self, "POST")

        self.http = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.http.daemon_threads = True
        self.url = "http://127.0.0.1:%d" % self.http.server_address[1]
        self._thread = threading.Thread(target=self.http.serve_forever, kwargs={"poll_interval": 0.02}, daemon=True)
        self._thread.start()

    def close(self):
        self.http.shutdown()
        self.http.server_close()
        self._thread.join()

    # What the client sent, parsed.
    def sent(self, method, path_prefix):
        return [json.loads(body) if body else None for m, path, body in self.requests
                if m == method and path.startswith(path_prefix)]

    @property
    def paths(self):
        return [(method, path) for method, path, _ in self.requests]

    def _serve(self, handler, method):
        length = int(handler.headers.get("Content-Length") or 0)
        body = handler.rfile.read(length).decode("utf-8") if length else ""
        with self._lock:
            self.requests.append((method, handler.path, body))
            status, answer = self._answer(method, handler.path, body)
        data = answer.encode("utf-8")
        handler.send_response(status)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        handler.wfile.write(data)

    def _answer(self, method, path, body):
        if self.fault is not None:
            fault_method, prefix, status, text = self.fault
            if method == fault_method and path.startswith(prefix):
                return status, text
        if method == "POST" and path == "/testcases":
            testcase = json.loads(body)
            self.testcases[testcase["testCaseId"]] = testcase
            return 201, json.dumps({"testCaseId": testcase["testCaseId"]})
        if method == "POST" and path == "/executions":
            request = json.loads(body)
            testcase = self.testcases.get(request["testCaseId"])
            if testcase is None:
                return 404, json.dumps({"error": "unknown test case"})
            execution_id = "exec-%d" % (len(self.executions) + 1)
            self.executions[execution_id] = self.reports(execution_id, testcase, request["deviceId"])
            return 201, json.dumps({"executionId": execution_id})
        if method == "GET" and path.startswith("/executions/"):
            states = self.executions.get(path[len("/executions/"):])
            if states is None:
                return 404, json.dumps({"error": "unknown execution"})
            state = states.pop(0) if len(states) > 1 else states[0]
            return 200, json.dumps(state)
        if method == "GET" and path == "/devices":
            return 200, json.dumps(self.devices)
        return 404, json.dumps({"error": "no such path"})


@pytest.fixture
def agent_server():
    server = StandInAgentServer()
    yield server
    server.close()


@pytest.fixture
def agent_folder(tmp_path, monkeypatch):
    """The working folder of the test: reports go to .orvanta/agent below it."""
    monkeypatch.chdir(tmp_path)
    return tmp_path / ".orvanta" / "agent"


@pytest.fixture
def make_executor(agent_env, agent_server, agent_folder):
    """Builds an AgentRuntimeExecutor against the stand-in server with the given VELMORA_AGENT_* settings."""
    from orvanta.runtime.bot_runner import AgentRuntimeExecutor

    def make(**variables):
        agent_env(SERVER=agent_server.url, **variables)
        return AgentRuntimeExecutor()

    return make
