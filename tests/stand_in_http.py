"""pytest plugin: loopback stand-ins for remote HTTP services (loaded by tests/conftest.py).

Fixture:
  stand_in   a factory of HTTP servers on free loopback ports; each records every request and answers from a
             list of canned replies in order (500 "unexpected request" when the list runs out).
  refused_url  a loopback address on which nothing listens (its port stays bound during the test, so no other
             test can take it).
"""

import json
import socket
import threading
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

import pytest


@dataclass
class Request:
    method: str
    target: str  # path and query as sent
    headers: dict
    body: bytes

    @property
    def path(self):
        return urlsplit(self.target).path

    @property
    def query(self):
        return parse_qsl(urlsplit(self.target).query, keep_blank_values=True)

    def json(self):
        return json.loads(self.body)


@dataclass
class StandIn:
    url: str = ""
    requests: list = field(default_factory=list)
    replies: list = field(default_factory=list)

    def reply(self, status=200, body=b"", content_type="application/json"):
        """Queues one answer: a body of bytes, text, or JSON data (anything else)."""
        if not isinstance(body, (bytes, str)):
            body = json.dumps(body)
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.replies.append((status, body, content_type))
        return self


def _handler(stand_in):
    class Handler(BaseHTTPRequestHandler):
        def _answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            stand_in.requests.append(Request(self.command, self.path, dict(self.headers.items()), body))
            status, payload, content_type = (
                stand_in.replies.pop(0) if stand_in.replies else (500, b"unexpected request", "text/plain"))
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

        do_GET = do_POST = _answer

        def log_message(self, *args):
            pass

    return Handler


@pytest.fixture
def stand_in():
    servers = []

    def make():
        service = StandIn()
        server = ThreadingHTTPServer(("127.0.0.1", 0), _handler(service))
        server.daemon_threads = True
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.02}, daemon=True)
        thread.start()
        service.url = f"http://127.0.0.1:{server.server_address[1]}"
        servers.append((server, thread))
        return service

    yield make
    for server, thread in servers:
        server.shutdown()
        server.server_close()
        thread.join()


@pytest.fixture
def refused_url():
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))  # bound but not listening: connections are refused
        yield f"http://127.0.0.1:{holder.getsockname()[1]}"
