import http.server
import json
import os
import socket
import ssl
import subprocess
import threading
from dataclasses import dataclass

import pytest


@dataclass
class Seen:
    method: str
    path: str
    headers: dict
    body: bytes


def echo(seen):
    """A route answers (status, [(header, value), ...], body); this one 200 with a JSON account of the request."""
    payload = {"method": seen.method, "path": seen.path, "body": seen.body.decode("latin-1"), "headers": seen.headers}
    return 200, [("Content-Type", "application/json")], json.dumps(payload).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        seen = Seen(self.command, self.path, dict(self.headers.items()), self.rfile.read(length))
        self.server.seen.append(seen)
        route = self.server.routes.get(self.path.split("?")[0], echo)
        if route == "hang":  # answer nothing until the test ends
            self.server.release.wait(60)
            return
        if route == "close":  # drop the connection without an answer
            self.close_connection = True
            return
        code, headers, body = route(seen)
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_HEAD = handle_any

    def log_message(self, *args):
        pass


class LoopbackServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, context=None):
        super().__init__(("127.0.0.1", 0), Handler)
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.scheme = "https" if context else "http"
        self.routes = {}
        self.seen = []
        self.release = threading.Event()
        self.thread = threading.Thread(target=self.serve_forever, args=(0.02,), daemon=True)
        self.thread.start()

    @property
    def url(self):
        return f"{self.scheme}://127.0.0.1:{self.server_address[1]}"

    def handle_error(self, request, client_address):
        pass  # a client that gave up (time-out, refused certificate) is part of the test

    def stop(self):
        self.release.set()
        self.shutdown()
        self.server_close()
        self.thread.join()


@pytest.fixture(autouse=True)
def no_proxies(monkeypatch):
    """Loopback requests never go through a proxy of the machine, nor trust another bundle."""
    for name in list(os.environ):
        if name.lower() in ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "requests_ca_bundle",
                            "curl_ca_bundle", "ssl_cert_file", "ssl_cert_dir"):
            monkeypatch.delenv(name)


@pytest.fixture
def server():
    instance = LoopbackServer()
    yield instance
    instance.stop()


@pytest.fixture
def other_server():
    """A second server: another port, so another origin."""
    instance = LoopbackServer()
    yield instance
    instance.stop()


@pytest.fixture(scope="session")
def certificate(tmp_path_factory):
    """A throwaway self-signed certificate for 127.0.0.1: (certificate file, key file)."""
    folder = tmp_path_factory.mktemp("tls")
    cert, key = folder / "cert.pem", folder / "key.pem"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", str(key), "-out", str(cert), "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, capture_output=True,
    )
    return cert, key


@pytest.fixture
def tls_server(certificate):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*map(str, certificate))
    instance = LoopbackServer(context)
    yield instance
    instance.stop()


@pytest.fixture
def trusted(certificate, monkeypatch):
    """The test certificate trusted the way the machine's would be."""
    monkeypatch.setenv("SSL_CERT_FILE", str(certificate[0]))


@pytest.fixture
def refused_url():
    """A loopback port that is bound but not listening: connecting to it is refused."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    yield f"http://127.0.0.1:{holder.getsockname()[1]}"
    holder.close()
