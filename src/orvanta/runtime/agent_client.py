"""Client of the Android Agent server: a small HTTP JSON interface over requests.

The server keeps test cases and runs them on its devices:
  POST /testcases               body: the test case       -> any JSON
  POST /executions              body: {"testCaseId", "deviceId"} -> {"executionId": ...}
  GET  /executions/<id>         -> the execution report (a JSON object with "status")
  GET  /devices                 -> a list of device objects ("id", "status", ...)

Every failure of the exchange - the server unreachable, an HTTP error, a body that is not JSON or not of the
expected shape, no whole answer within `request_timeout` - raises AgentServerError with what was asked and what
came back, so a caller never mistakes a broken exchange for a report. The timeout bounds each request as a whole
(connecting, the answer and any redirect), not only each read.
"""

from __future__ import annotations

import json
import time
from dataclasses import dataclass
from typing import Any
from urllib.parse import quote, urlsplit

import requests

from orvanta import _common

# Statuses of an execution that has not finished, compared after stripping, upper-casing and writing "-" and
# blanks as "_" ("running", "In progress"); any other status is final.
RUNNING_STATUSES = ("PENDING", "QUEUED", "RUNNING", "IN_PROGRESS")

_EXCERPT = 200


class AgentServerError(RuntimeError):
    """The Android Agent server could not be reached or gave an answer that cannot be used."""


@dataclass
class AgentExecution:
    """One execution of a test case: its ids, final (or current) status and the whole report."""

    testcase_id: object
    execution_id: object
    status: object
    report: object


def is_running(status: object) -> bool:
    """Whether an execution's status says it has not finished yet."""
    if not isinstance(status, str):
        return False
    return status.strip().upper().replace("-", "_").replace(" ", "_") in RUNNING_STATUSES


def _excerpt(text: str) -> str:
    return text if len(text) <= _EXCERPT else text[:_EXCERPT] + "..."


class AgentServerClient:
    """Talks to one Android Agent server, given by its base URL (http or https)."""

    def __init__(self, base_url: object, request_timeout: float | None = 30.0, poll_interval: float = 1.0) -> None:
        parts = urlsplit(str(base_url))
        if parts.scheme not in ("http", "https") or not parts.netloc:
            raise ValueError("Android Agent server URL must be an http or https URL: "
                             f"{_common.shown_url(str(base_url))!r}")
        self.base_url = str(base_url).rstrip("/")
        self.request_timeout = request_timeout
        self.poll_interval = poll_interval

    def _call(self, method: str, path: str, body: object = None) -> Any:
        url = self.base_url + path
        headers = {"Accept": "application/json"}
        data = None
        if body is not None:
            # Written by Python's json module whatever JSON library requests would pick.
            data = json.dumps(body).encode("utf-8")
            headers["Content-Type"] = "application/json"
        try:
            response = _common.http_request(method, url, self.request_timeout, data=data, headers=headers)
        except requests.Timeout as error:
            raise AgentServerError(f"Android Agent server {_common.shown_url(self.base_url)} gave no complete "
                                   f"answer to {method} {path} within the timeout of {self.request_timeout} "
                                   "seconds") from error
        except requests.RequestException as error:
            raise AgentServerError(f"Android Agent server {_common.shown_url(self.base_url)} cannot be reached "
                                   f"({method} {path}): {error}") from error
        if not 200 <= response.status_code < 300:
            raise AgentServerError(f"Android Agent server answered {method} {path} with HTTP "
                                   f"{response.status_code}: {_excerpt(response.text)}")
        try:
            return json.loads(response.content)
        except ValueError as error:
            raise AgentServerError(f"Android Agent server answered {method} {path} with a body that is not "
                                   f"JSON: {_excerpt(response.text)!r}") from error

    @staticmethod
    def _shape_error(method: str, path: str, answer: object, expected: str) -> AgentServerError:
        return AgentServerError(f"Android Agent server answered {method} {path} with "
                                f"{_excerpt(repr(answer))} where {expected} was expected")

    def create_testcase(self, testcase: dict[str, Any]) -> Any:
        """Stores the test case on the server under its "testCaseId"; returns the server's answer."""
        return self._call("POST", "/testcases", testcase)

    def start_execution(self, testcase_id: object, device_id: object) -> str | int:
        """Starts the stored test case on the device; returns the execution id."""
        answer = self._call("POST", "/executions", {"testCaseId": testcase_id, "deviceId": device_id})
        execution_id = answer.get("executionId") if isinstance(answer, dict) else None
        if isinstance(execution_id, bool) or not isinstance(execution_id, (str, int)) or execution_id == "":
            raise self._shape_error("POST", "/executions", answer, "an object with an executionId")
        return execution_id

    def get_execution(self, execution_id: object) -> dict[str, Any]:
        """The execution's report as it stands now."""
        path = "/executions/" + quote(str(execution_id), safe="")
        report = self._call("GET", path)
        if not isinstance(report, dict):
            raise self._shape_error("GET", path, report, "a report object")
        return report

    def wait_for_execution(self, execution_id: object, timeout: float | None = 180) -> dict[str, Any]:
        """The execution's report once its status is final; TimeoutError when it is still running after
        `timeout` seconds (None waits without limit)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            report = self.get_execution(execution_id)
            if not is_running(report.get("status")):
                return report
            if deadline is not None and time.monotonic() >= deadline:
                raise TimeoutError(f"Android Agent execution {execution_id} did not finish within {timeout} "
                                   f"seconds (status {report.get('status')})")
            time.sleep(self.poll_interval)

    def list_devices(self) -> list[dict[str, Any]]:
        """The server's devices, in its order."""
        devices = self._call("GET", "/devices")
        if not isinstance(devices, list) or not all(isinstance(device, dict) for device in devices):
            raise self._shape_error("GET", "/devices", devices, "a list of device objects")
        return devices


__all__ = ["AgentExecution", "AgentServerClient", "AgentServerError", "RUNNING_STATUSES", "is_running"]
