"""A model hub on the loopback interface, serving one file the way the real hub does: an ETag that
is the file's SHA-256, byte ranges that continue a download, and pauses the scenario controls.

    hub = ModelHub(payload, "/owner/repo/resolve/main/model.gguf", pauses=[0.25, 0.5])
    hub.start()                 # hub.origin is "http://127.0.0.1:<port>"
    hub.release(0.25)           # lets the body go on past that pause
    hub.requests                # the Range header of each request for the file, in order
    hub.stop()

At each pause the body stops until the scenario releases it; the bytes before it have been sent
and flushed, so the app shows exactly that share. A client that goes away meanwhile is noticed
at the next write.
"""

import hashlib
import http.server
import math
import threading
import time

CHUNK = 64 * 1024
# Between chunks, so a download takes a moment rather than arriving at once.
CHUNK_PAUSE = 0.005
# A pause that is never released ends on its own, so no server thread outlives a scenario for long.
LONGEST_PAUSE = 120


class ModelHub:
    def __init__(self, payload, path, pauses=()):
        self.payload = payload
        self.path = path
        self.etag = '"' + hashlib.sha256(payload).hexdigest() + '"'
        self.requests = []
        # Each pause at the first byte that shows as its share (25 % shows as "25%").
        self._pauses = {share: math.ceil(len(payload) * share) for share in pauses}
        self._stops = sorted(self._pauses.values())
        self._releases = {offset: threading.Event() for offset in self._stops}
        self._server = None
        self._thread = None

    @property
    def origin(self):
        return f"http://127.0.0.1:{self._server.server_address[1]}"

    def release(self, share):
        """Lets the body go on past the pause at that share of the file."""
        self._releases[self._pauses[share]].set()

    def start(self):
        hub = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):  # quiet: the scenario reports what matters
                pass

            def do_GET(self):
                if self.path != hub.path:
                    self.send_error(404)
                    return
                hub.requests.append(self.headers.get("Range"))
                first = hub._resume_offset(self.headers)
                size = len(hub.payload)
                self.send_response(206 if first else 200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(size - first))
                self.send_header("ETag", hub.etag)
                self.send_header("Accept-Ranges", "bytes")
                if first:
                    self.send_header("Content-Range", f"bytes {first}-{size - 1}/{size}")
                self.end_headers()
                try:
                    hub._send_body(self.wfile, first)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the app cancelled

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        for event in self._releases.values():
            event.set()
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()

    def _resume_offset(self, headers):
        """Where the answer starts: the asked-for offset when the client holds the start of this
        very file (its If-Range is our ETag), else 0 (the whole file)."""
        wanted = headers.get("Range", "")
        if not wanted.startswith("bytes=") or not wanted.endswith("-") or headers.get("If-Range") != self.etag:
            return 0
        try:
            first = int(wanted[len("bytes="):-1])
        except ValueError:
            return 0
        return first if 0 < first < len(self.payload) else 0

    def _send_body(self, out, first):
        position = first
        for stop in self._stops + [len(self.payload)]:
            while position < stop:
                end = min(stop, position + CHUNK)
                out.write(self.payload[position:end])
                out.flush()
                position = end
                time.sleep(CHUNK_PAUSE)
            if stop in self._releases and stop > first:
                self._releases[stop].wait(LONGEST_PAUSE)
