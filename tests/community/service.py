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
  /control/render                             every preset still "processing" becomes "published"
  /control/page?size=N                        presets answers hold at most N cards (default 20)
  /control/endless?on=1|0                     every presets answer says "more"
  /control/quota?private=N&public=M           the quota every user gets
  any other path                              the maker's site: files stored by /control/site
  /control/site (POST {"path", "status", "hex", "hang"})  stores the answer to one site path (with
                                              its query), the body as hex, sent after `hang` seconds
  /control/site-log                           the site paths requested so far, in order
  /control/site-reset                         forgets every site file and the site log

The API keeps users, sessions, access tokens and presets (file bytes, state, likes, favourites,
library folder) with each user's library folders. A published preset stays "processing" until
/control/render; "download" returns the stored bytes and "preview" a short WAV.
"""

import base64
import json
import math
import os
import secrets
import struct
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
        self.presets = {}    # id -> Preset
        self.next_id = 1
        self.folders = {}    # user name -> list of folder names
        self.reports = []
        self.page_size = 20
        self.endless = False
        self.quota = {"private": 100, "public": 20}
        self.site = {}       # site path with query -> (status, body, hang seconds)
        self.site_log = []


class Preset:
    def __init__(self, owner, title, description, tags, data, library, folder=""):
        self.id = STATE.next_id
        STATE.next_id += 1
        self.owner = owner
        self.title = title
        self.description = description
        self.tags = list(tags)
        self.data = data
        self.library = library  # a private copy in the owner's library, never listed publicly
        self.folder = folder
        self.state = "private" if library else "processing"
        self.likes = set()
        self.favorites = set()
        self.downloads = 0


STATE = State()


def token():
    return secrets.token_hex(32)


TAGS = ["ambient", "bass", "keys", "lead", "pad", "pluck"]
PREVIEW_RATE = 8000


def preview_wav():
    """A tenth of a second of a 440 Hz sine, 16-bit mono."""
    frames = PREVIEW_RATE // 10
    samples = b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * 440 * i / PREVIEW_RATE)))
                       for i in range(frames))
    return (b"RIFF" + struct.pack("<I", 36 + len(samples)) + b"WAVE" +
            b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, PREVIEW_RATE, PREVIEW_RATE * 2, 2, 16) +
            b"data" + struct.pack("<I", len(samples)) + samples)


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
            self.site_file()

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

    def site_file(self):
        with STATE.lock:
            STATE.site_log.append(self.path)
            entry = STATE.site.get(self.path)
        if entry is None:
            self.answer(404, "no such file")
            return
        status, data, hang = entry
        end = time.monotonic() + min(hang, HANG_MAX_S)
        while time.monotonic() < end:
            time.sleep(0.05)
        self.answer(status, data)

    def control(self, name, query, body):
        with STATE.lock:
            if name == "fault":
                fault = json.loads(body or b"{}")
                entries = STATE.faults.setdefault(fault["route"], [])
                entries.extend([(int(fault["status"]), fault.get("body", ""))] * int(fault.get("times", 1)))
                self.answer_json(200, {"ok": True})
            elif name == "site":
                entry = json.loads(body or b"{}")
                STATE.site[entry["path"]] = (int(entry.get("status", 200)), bytes.fromhex(entry.get("hex", "")),
                                             float(entry.get("hang", 0)))
                self.answer_json(200, {"ok": True})
            elif name == "site-log":
                self.answer_json(200, STATE.site_log)
            elif name == "site-reset":
                STATE.site.clear()
                STATE.site_log.clear()
                self.answer_json(200, {"ok": True})
            elif name == "requests":
                self.answer_json(200, STATE.requests)
            elif name == "expire":
                if query.get("what") == "session":
                    STATE.sessions.clear()
                STATE.access.clear()
                self.answer_json(200, {"ok": True})
            elif name == "render":
                for preset in STATE.presets.values():
                    if preset.state == "processing":
                        preset.state = "published"
                self.answer_json(200, {"ok": True})
            elif name == "page":
                STATE.page_size = max(1, int(query.get("size", "20")))
                self.answer_json(200, {"ok": True})
            elif name == "endless":
                STATE.endless = query.get("on", "1") == "1"
                self.answer_json(200, {"ok": True})
            elif name == "quota":
                STATE.quota = {"private": int(query.get("private", "100")),
                               "public": int(query.get("public", "20"))}
                self.answer_json(200, {"ok": True})
            else:
                self.answer(404, "no such control")

    def api(self, query, body):
        route = query.get("r", "")
        auth = self.headers.get("Authorization", "")
        bearer = auth[len("Bearer "):] if auth.startswith("Bearer ") else ""
        installation = self.headers.get("X-Velmorant-Installation", "")
        with STATE.lock:
            # Which kind of token the request carried and whose it is, as the service saw it then.
            if not bearer:
                kind, owner = "none", ""
            elif bearer in STATE.sessions:
                kind, owner = "session", STATE.sessions[bearer] or ""
            elif bearer in STATE.access:
                kind, owner = "access", STATE.sessions.get(STATE.access[bearer]) or ""
            else:
                kind, owner = "unknown", ""
            STATE.requests.append({
                "route": route, "method": self.command, "bearer": bearer, "installation": installation,
                "contentType": self.headers.get("Content-Type", ""), "body": body.decode("utf-8", "replace"),
                "bearerKind": kind, "bearerUser": owner,
            })
            faults = STATE.faults.get(route)
            if faults:
                status, text = faults.pop(0)
                self.answer(status, text.encode(), [("Content-Type", "application/json")])
                return
            self.api_locked(route, query, bearer, installation, body)

    def card(self, preset, viewer):
        published = preset.state == "published"
        return {
            "id": preset.id, "title": preset.title, "creator": preset.owner, "description": preset.description,
            "tags": preset.tags, "idealNote": 60, "bpm": 0, "likes": len(preset.likes),
            "downloads": preset.downloads, "previewMs": 100 if published else 0,
            "liked": viewer in preset.likes, "favorited": viewer in preset.favorites,
            "mine": viewer is not None and preset.owner == viewer, "state": preset.state,
            "published": "2026-01-01" if published else "", "failure": "",
            "url": "https://127.0.0.1:%d/presets/%d" % (self.server.server_address[1], preset.id),
            "folder": preset.folder, "peaks": base64.b64encode(bytes(range(0, 256, 8))).decode(),
        }

    def presets(self, query, viewer):
        def listed(p):
            if query.get("library") == "1":
                return p.library and p.owner == viewer and (not query.get("folder") or p.folder == query["folder"])
            if p.library or (p.state != "published" and p.owner != viewer):
                return False
            if query.get("favorites") == "1" and viewer not in p.favorites:
                return False
            if query.get("creator") and p.owner != query["creator"]:
                return False
            if query.get("creator") != viewer and p.state != "published":
                return False
            text = query.get("q", "").lower()
            if text and text not in p.title.lower() and text not in p.description.lower():
                return False
            return not query.get("tag") or query["tag"] in p.tags

        found = [p for p in STATE.presets.values() if listed(p)]
        sort = query.get("sort", "new")
        if sort == "top":
            found.sort(key=lambda p: (len(p.likes), p.id), reverse=True)
        elif sort == "trending":
            found.sort(key=lambda p: (len(p.likes) + p.downloads, p.id), reverse=True)
        else:
            found.sort(key=lambda p: p.id, reverse=True)
        page = max(0, int(query.get("page", "0") or 0))
        size = STATE.page_size
        items = found[page * size:(page + 1) * size]
        answer = {"items": [self.card(p, viewer) for p in items],
                  "more": STATE.endless or (page + 1) * size < len(found)}
        if viewer is not None:
            mine = [p for p in STATE.presets.values() if p.owner == viewer]
            answer["quota"] = {
                "private": {"used": sum(p.library for p in mine), "max": STATE.quota["private"]},
                "public": {"used": sum(not p.library for p in mine), "max": STATE.quota["public"]},
            }
            names = STATE.folders.get(viewer, [])
            answer["folders"] = [{"name": n, "count": sum(p.library and p.folder == n for p in mine)}
                                 for n in names]
        return answer

    def presets_route(self, route, query, args, viewer):
        """The preset, folder and file routes for `viewer` (a user name, or None for a guest)."""
        def refuse(status, error, message):
            self.answer_json(status, {"error": error, "message": message})

        if route == "presets":
            self.answer_json(200, self.presets(query, viewer))
            return
        if route == "tags":
            used = {t for p in STATE.presets.values() if not p.library for t in p.tags}
            self.answer_json(200, {"tags": sorted(set(TAGS) | used)[:20]})
            return
        if route in ("download", "preview"):
            preset = STATE.presets.get(int(query.get("id", "0") or 0))
            if preset is None or (preset.owner != viewer and (preset.library or preset.state != "published")):
                refuse(404, "not_found", "That preset is not there.")
            elif route == "download":
                preset.downloads += 1
                self.answer(200, preset.data, [("Content-Type", "application/octet-stream")])
            else:
                self.answer(200, preview_wav(), [("Content-Type", "audio/wav")])
            return
        if route in ("profile", "preset"):
            self.answer_json(200, {"ok": True, "route": route, "user": viewer or ""})
            return
        if viewer is None:
            refuse(403, "sign_in_required", "Sign in to do that.")
            return

        def file_bytes():
            try:
                return base64.b64decode(args.get("file", ""), validate=True)
            except ValueError:
                return None

        def owned():
            preset = STATE.presets.get(args.get("id"))
            if preset is None or preset.owner != viewer:
                refuse(404, "not_found", "That preset is not there.")
                return None
            return preset

        mine = [p for p in STATE.presets.values() if p.owner == viewer]
        folders = STATE.folders.setdefault(viewer, [])
        if route in ("publish", "save", "share"):
            library = route == "save"
            if sum(p.library == library for p in mine) >= STATE.quota["private" if library else "public"]:
                refuse(403, "quota", "Your quota is full.")
                return
            if route == "share":
                source = owned()
                if source is None:
                    return
                data = source.data
            else:
                data = file_bytes()
                if data is None:
                    refuse(400, "bad_file", "The preset file could not be read.")
                    return
            if route != "save" and not args.get("title"):
                refuse(400, "no_title", "A title is needed.")
                return
            if library and args.get("folder", "") and args["folder"] not in folders:
                refuse(404, "no_folder", "There is no such folder.")
                return
            preset = Preset(viewer, args.get("title", ""), args.get("description", ""), args.get("tags", []),
                            data, library, args.get("folder", "") if library else "")
            STATE.presets[preset.id] = preset
            self.answer_json(200, {"ok": True, "id": preset.id})
        elif route == "edit":
            preset = owned()
            if preset is not None:
                preset.title = args.get("title", preset.title)
                preset.description = args.get("description", preset.description)
                preset.tags = list(args.get("tags", preset.tags))
                self.answer_json(200, {"ok": True})
        elif route == "move":
            preset = owned()
            if preset is None:
                return
            if args.get("folder", "") and args["folder"] not in folders:
                refuse(404, "no_folder", "There is no such folder.")
                return
            preset.folder = args.get("folder", "")
            self.answer_json(200, {"ok": True})
        elif route == "folder.make":
            name = args.get("name", "")
            if not name or name in folders:
                refuse(409, "folder_exists", "That folder exists already.")
                return
            folders.append(name)
            self.answer_json(200, {"ok": True})
        elif route == "folder.remove":
            name = args.get("name", "")
            if name not in folders:
                refuse(404, "no_folder", "There is no such folder.")
                return
            folders.remove(name)
            for p in mine:
                if p.folder == name:
                    p.folder = ""
            self.answer_json(200, {"ok": True})
        elif route in ("unpublish", "republish", "delete", "retry"):
            preset = owned()
            if preset is None:
                return
            if route == "delete":
                del STATE.presets[preset.id]
            else:
                preset.state = {"unpublish": "unpublished", "republish": "published", "retry": "processing"}[route]
            self.answer_json(200, {"ok": True})
        elif route in ("like", "favorite"):
            preset = STATE.presets.get(args.get("id"))
            if preset is None or (preset.owner != viewer and (preset.library or preset.state != "published")):
                refuse(404, "not_found", "That preset is not there.")
                return
            people = preset.likes if route == "like" else preset.favorites
            if args.get("value") is True:
                people.add(viewer)
            else:
                people.discard(viewer)
            self.answer_json(200, {"ok": True, "likes": len(preset.likes)})
        elif route == "report":
            STATE.reports.append((viewer, args.get("id"), args.get("creator") is True, args.get("reason", "")))
            self.answer_json(200, {"ok": True})
        else:
            refuse(404, "unknown_route", "Unknown route.")

    def api_locked(self, route, query, bearer, installation, body):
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
        elif route == "account.password":
            name = STATE.sessions.get(bearer)
            if bearer not in STATE.sessions:
                expired_session()
            elif name is None or STATE.users.get(name) != args.get("current"):
                self.answer_json(403, {"error": "bad_password", "message": "The current password is wrong."})
            else:
                STATE.users[name] = args.get("new", "")
                del STATE.sessions[bearer]
                session = token()
                STATE.sessions[session] = name
                self.answer_json(200, {"token": session})
        elif route == "account.delete":
            name = STATE.sessions.get(bearer)
            if bearer not in STATE.sessions:
                expired_session()
            elif name is None or STATE.users.get(name) != args.get("password"):
                self.answer_json(403, {"error": "bad_password", "message": "The password is wrong."})
            else:
                del STATE.users[name]
                for key in [k for k, v in STATE.sessions.items() if v == name]:
                    del STATE.sessions[key]
                for key in [k for k, p in STATE.presets.items() if p.owner == name]:
                    del STATE.presets[key]
                STATE.folders.pop(name, None)
                self.answer_json(200, {"ok": True})
        elif route in ACCESS_ROUTES:
            session = STATE.access.get(bearer)
            if session is None or session not in STATE.sessions:
                self.answer_json(401, {"error": "access_expired", "message": "Access expired."})
                return
            try:
                self.presets_route(route, query, args, STATE.sessions[session])
            except (ValueError, TypeError, AttributeError):
                self.answer_json(400, {"error": "bad_request", "message": "The request was not understood."})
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
