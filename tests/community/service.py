#!/usr/bin/env python3
"""A small community service for the tests: HTTPS on 127.0.0.1 only, with a CA and a certificate made
by openssl into the given folder at every start (no key is ever kept anywhere else).

Usage: service.py FOLDER. Prints "PORT <n>" once it listens, then serves until its standard input
closes (the test process ended), it gets SIGTERM, or its lifetime runs out.

Paths:
  /apps/velmorant/community/api.php?r=ROUTE   the community API, with accounts, sessions and tokens
  /test/echo                                  the request as JSON (method, headers, body length)
  /test/bytes?n=N                             a body of N bytes
  /test/status?code=C                         status C with the body "status C"
  /test/redirect                              302 to /test/bytes?n=5
  /test/hang?s=S                              answers after S seconds (at most 60)
  /control/fault (POST {"route", "status", "body", "times"})  the next answers of a route
  /control/requests                           the API requests received so far
  /control/expire?what=access|session         ends every access token or every session
"""

import json
import os
import secrets
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

LIFETIME_S = 600
SOCKET_TIMEOUT_S = 30
HANG_MAX_S = 60
REQUEST_BODY_MAX = 8 * 1024 * 1024
ACCESS_LIFE_S = 900
API_PATH = "/apps/velmorant/community/api.php"
ACCESS_ROUTES = {
    "presets", "preset", "tags", "profile", "download", "preview", "publish", "save", "share", "move",
    "folder.make", "folder.remove", "edit", "unpublish", "republish", "delete", "retry", "like",
    "favorite", "report",
}


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)

    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *curve, "-keyout", ca_key, "-out", ca_pem, "-days", "1",
            "-subj", "/CN=Test community CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-new", *curve, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
            "-out", pem, "-days", "1", "-extfile", ext)
    return pem, key


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.users = {}      # name -> password
        self.sessions = {}   # session token -> user name, or None for a guest
        self.access = {}     # access token -> session token
        self.faults = {}     # route -> list of (status, body)
        self.requests = []


STATE = State()


def token():
    return secrets.token_hex(32)


class Handler(BaseHTTPRequestHandler):
    server_version = "TestCommunity/1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def answer_json(self, status, value):
        self.answer(status, json.dumps(value), [("Content-Type", "application/json")])

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > REQUEST_BODY_MAX:
            raise ValueError("body too large")
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        try:
            body = self.read_body()
        except ValueError:
            self.answer(413, "too large")
            return
        self.route(body)

    def route(self, body):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        if url.path == API_PATH:
            self.api(query, body)
        elif url.path.startswith("/test/"):
            self.test(url.path[len("/test/"):], query, body)
        elif url.path.startswith("/control/"):
            self.control(url.path[len("/control/"):], query, body)
        else:
            self.answer(404, "no such path")

    def test(self, name, query, body):
        if name == "echo":
            headers = {}
            for key, value in self.headers.items():
                headers.setdefault(key.lower(), []).append(value)
            self.answer_json(200, {"method": self.command, "headers": headers, "bodyLength": len(body),
                                   "body": body[:4096].decode("utf-8", "replace")})
        elif name == "bytes":
            self.answer(200, b"x" * min(int(query.get("n", "0")), 64 * 1024 * 1024))
        elif name == "status":
            code = int(query.get("code", "200"))
            self.answer(code, "status %d" % code)
        elif name == "redirect":
            self.answer(302, "moved", [("Location", "/test/bytes?n=5")])
        elif name == "hang":
            end = time.monotonic() + min(float(query.get("s", "30")), HANG_MAX_S)
            while time.monotonic() < end:
                time.sleep(0.05)
            self.answer(200, "late")
        else:
            self.answer(404, "no such test")

    def control(self, name, query, body):
        with STATE.lock:
            if name == "fault":
                fault = json.loads(body or b"{}")
                entries = STATE.faults.setdefault(fault["route"], [])
                entries.extend([(int(fault["status"]), fault.get("body", ""))] * int(fault.get("times", 1)))
                self.answer_json(200, {"ok": True})
            elif name == "requests":
                self.answer_json(200, STATE.requests)
            elif name == "expire":
                if query.get("what") == "session":
                    STATE.sessions.clear()
                STATE.access.clear()
                self.answer_json(200, {"ok": True})
            else:
                self.answer(404, "no such control")

    def api(self, query, body):
        route = query.get("r", "")
        auth = self.headers.get("Authorization", "")
        bearer = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        installation = self.headers.get("X-Velmorant-Installation", "")
        with STATE.lock:
            STATE.requests.append({
                "route": route, "method": self.command, "bearer": bearer, "installation": installation,
                "contentType": self.headers.get("Content-Type", ""), "body": body.decode("utf-8", "replace"),
            })
            faults = STATE.faults.get(route)
            if faults:
                status, text = faults.pop(0)
                self.answer(status, text.encode(), [("Content-Type", "application/json")])
                return
            self.api_locked(route, bearer, installation, body)

    def api_locked(self, route, bearer, installation, body):
        try:
            args = json.loads(body) if body else {}
        except ValueError:
            self.answer_json(400, {"error": "bad_request", "message": "The request was not JSON."})
            return

        def expired_session():
            self.answer_json(401, {"error": "session_expired", "message": "Your session has ended."})

        if route == "guest.start":
            if len(installation) != 64:
                self.answer_json(400, {"error": "no_installation", "message": "No installation id."})
                return
            session = token()
            STATE.sessions[session] = None
            self.answer_json(200, {"token": session})
        elif route in ("register", "login"):
            name, password = args.get("username", ""), args.get("password", "")
            if route == "register":
                if not name or name in STATE.users:
                    self.answer_json(409, {"error": "name_taken", "message": "That name is taken."})
                    return
                STATE.users[name] = password
            elif STATE.users.get(name) != password:
                self.answer_json(401, {"error": "bad_login", "message": "Wrong name or password."})
                return
            session = token()
            STATE.sessions[session] = name
            self.answer_json(200, {"token": session, "user": {"username": name}})
        elif route == "session.refresh":
            if bearer not in STATE.sessions:
                expired_session()
                return
            access = token()
            STATE.access[access] = bearer
            self.answer_json(200, {"accessToken": access, "expiresIn": ACCESS_LIFE_S})
        elif route == "logout":
            STATE.sessions.pop(bearer, None)
            self.answer_json(200, {"ok": True})
        elif route in ACCESS_ROUTES:
            session = STATE.access.get(bearer)
            if session is None or session not in STATE.sessions:
                self.answer_json(401, {"error": "access_expired", "message": "Access expired."})
                return
            self.answer_json(200, {"ok": True, "route": route, "user": STATE.sessions[session] or ""})
        else:
            self.answer_json(404, {"error": "unknown_route", "message": "Unknown route."})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.context = context

    def finish_request(self, request, client_address):
        # The handshake runs here, on the connection's own thread, so a slow client blocks nobody.
        request.settimeout(SOCKET_TIMEOUT_S)
        try:
            connection = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.RequestHandlerClass(connection, client_address, self)
        except (ssl.SSLError, OSError, ValueError):
            pass


def main():
    folder = sys.argv[1]
    pem, key = make_certificates(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    server = Server(context)

    def end_when_parent_goes():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=end_when_parent_goes, daemon=True).start()
    threading.Timer(LIFETIME_S, lambda: os._exit(0)).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
