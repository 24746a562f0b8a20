"""pytest plugin: loopback stand-ins for remote HTTP services (loaded by tests/conftest.py).

Fixture:
  stand_in   a factory of HTTP servers on free loopback ports; each records every request and answers from a
             list of canned replies in order (500 "unexpected request" when the list runs out).
  refused_url  a loopback address on which nothing listens (its port stays bound during the test, so no other
             test can take it).
  trickler   a factory of raw loopback servers that answer slowly: a fixed answer sent one byte at a time, to
             show that a time limit bounds a whole exchange and not each read.
"""

import json
import socket
import threading
import time
import traceback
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

    def reply(self, status=200, body=b"", content_type="application/json", headers=()):
        """Queues one answer: a body of bytes, text, or JSON data (anything else); `headers` are further
        (name, value) pairs."""
        if not isinstance(body, (bytes, str)):
            body = json.dumps(body)
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.replies.append((status, body, content_type, tuple(headers)))
        return self


def _handler(stand_in):
    class Handler(BaseHTTPRequestHandler):
        def _answer(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            stand_in.requests.append(Request(self.command, self.path, dict(self.headers.items()), body))
            status, payload, content_type, headers = (
                stand_in.replies.pop(0) if stand_in.replies else (500, b"unexpected request", "text/plain", ()))
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            for name, value in headers:
                self.send_header(name, value)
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


@dataclass
class Trickle:
    """A server that reads each request and answers it with `answer` (bytes): the first `at_once` bytes
    straight away, the rest one byte every `interval` seconds; with `endless`, one more "x" every interval
    after that for as long as the client listens. `url` is its address; `requests` counts the requests."""

    answer: bytes
    interval: float
    at_once: int = 0
    endless: bool = False
    host: str = "127.0.0.1"
    context: object = None  # an ssl.SSLContext for https
    url: str = ""
    requests: int = 0


def _read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return False
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            missing = int(value) - len(body)
            while missing > 0:
                chunk = connection.recv(min(missing, 65536))
                if not chunk:
                    return False
                missing -= len(chunk)
    return True


def _trickle_to(connection, server, stop):
    with connection:
        try:
            if server.context is not None:
                connection = server.context.wrap_socket(connection, server_side=True)
            while _read_request(connection):  # one answer per request, as long as the connection stays
                server.requests += 1
                connection.sendall(server.answer[:server.at_once])
                for position in range(server.at_once, len(server.answer)):
                    if stop.wait(server.interval):
                        return
                    connection.sendall(server.answer[position:position + 1])
                while server.endless and not stop.wait(server.interval):
                    connection.sendall(b"x")
                if b"\r\nconnection: close\r\n" in server.answer.lower():
                    return
        except OSError:
            pass  # the client gave up: that is what the tests look for


def http_answer(body, status="200 OK", headers=()):
    """The bytes of one HTTP/1.1 answer with a Content-Length."""
    if isinstance(body, str):
        body = body.encode("utf-8")
    lines = [f"HTTP/1.1 {status}", f"Content-Length: {len(body)}", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


class Tricklers:
    """trickler(answer, interval=0.05, at_once=0, endless=False, host="127.0.0.1", context=None) starts one
    Trickle (https with a server-side ssl.SSLContext);
    trickler.answer(body, status, headers) makes the bytes of an answer; trickler.head(answer) is the length
    of its status line and headers (to send them at once and trickle the body)."""

    answer = staticmethod(http_answer)

    def __init__(self):
        self.stop = threading.Event()
        self.listeners, self.threads = [], []

    @staticmethod
    def head(answer):
        return answer.index(b"\r\n\r\n") + 4

    def __call__(self, answer, interval=0.05, at_once=0, endless=False, host="127.0.0.1", context=None):
        server = Trickle(answer, interval, at_once, endless, host, context)
        listener = socket.create_server((host, 0))
        listener.settimeout(0.02)
        scheme = "https" if context is not None else "http"
        server.url = f"{scheme}://{host}:{listener.getsockname()[1]}"
        thread = threading.Thread(target=self._serve, args=(listener, server), daemon=True)
        thread.start()
        self.listeners.append(listener)
        self.threads.append(thread)
        return server

    def _serve(self, listener, server):
        workers = []
        while not self.stop.is_set():
            try:
                connection, _ = listener.accept()
            except TimeoutError:
                continue
            except OSError:
                break
            connection.settimeout(None)
            worker = threading.Thread(target=_trickle_to, args=(connection, server, self.stop), daemon=True)
            worker.start()
            workers.append(worker)
        for worker in workers:
            worker.join()

    def close(self):
        self.stop.set()
        for thread in self.threads:
            thread.join()
        for listener in self.listeners:
            listener.close()


@pytest.fixture
def trickler():
    servers = Tricklers()
    yield servers
    servers.close()


@pytest.fixture
def elapsed():
    """elapsed() gives the real seconds since the test began (a fake clock does not move it)."""
    start = time.perf_counter()
    return lambda: time.perf_counter() - start


def _places_showing(error, secret):
    """Where `secret` shows in what `error` carries: the locals of its frames below the test's own (whose
    locals are the test's business), its arguments, the request a requests error keeps, the same for every
    error it was raised from or during, and the text of a traceback printed with locals."""
    places = []
    chain = []
    current = error
    while current is not None and all(current is not seen for seen in chain):
        chain.append(current)
        current = current.__cause__ or current.__context__
    below_the_test = error.__traceback__.tb_next if error.__traceback__ else None
    for depth, current in enumerate(chain):
        tb = below_the_test if current is error else current.__traceback__
        while tb is not None:
            for name, value in tb.tb_frame.f_locals.items():
                if secret in repr(value):
                    places.append(f"error {depth}: local {name!r} of {tb.tb_frame.f_code.co_name}")
            tb = tb.tb_next
        if secret in repr(current.args):
            places.append(f"error {depth}: its arguments")
        if secret in repr(getattr(current, "request", None)) + repr(getattr(current, "response", None)):
            places.append(f"error {depth}: its request or response")
    printed = traceback.TracebackException(type(error), error, below_the_test, capture_locals=True)
    if secret in "".join(printed.format()):
        places.append("the traceback printed with locals")
    return places


@pytest.fixture
def secret_carried():
    """secret_carried(error, secret): the places where the secret shows in what the error carries (see
    _places_showing); [] when none."""
    return _places_showing
