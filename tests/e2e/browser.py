"""A headless chromium driven over the DevTools protocol on a pipe
(--remote-debugging-pipe: JSON messages ending in a zero byte, on the
browser's descriptors 3 and 4), with Python's standard library alone."""

import base64
import json
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib
from pathlib import Path

CHROMIUM = os.environ.get("CHROMIUM", "chromium")

# No sandbox (CI runs as root), nothing fetched or sent in the background.
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--hide-scrollbars", "--remote-debugging-pipe"]


class BrowserError(Exception):
    pass


class Browser:
    """One chromium process with a fresh profile, and one page in it. Every
    request the page makes and every error it logs is kept, per load."""

    def __init__(self, timeout=60.0):
        self.timeout = timeout
        path = shutil.which(CHROMIUM)
        if path is None:
            raise BrowserError(f"{CHROMIUM} not found; tools/install-test-deps installs it")
        self.profile = tempfile.TemporaryDirectory(prefix="plinkor-chromium-")
        self.log = open(Path(self.profile.name) / "chromium.log", "wb")
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()

        def on_3_and_4():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        self.proc = subprocess.Popen(
            [path, *FLAGS, f"--user-data-dir={self.profile.name}", "about:blank"],
            env=dict(os.environ, HOME=self.profile.name),  # nothing of it left behind
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            pass_fds=(3, 4), preexec_fn=on_3_and_4, start_new_session=True)
        os.close(to_browser)
        os.close(from_browser)
        self.next_id = 0
        self.pending = b""
        self.events = []
        self.session = None
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(f"{domain}.enable")

    def close(self):
        try:
            self.session = None
            self.call("Browser.close")
            self.proc.wait(timeout=10)
        except (BrowserError, OSError, subprocess.TimeoutExpired):
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        finally:
            os.close(self.commands)
            os.close(self.replies)
            self.log.close()
            self.profile.cleanup()

    def log_tail(self):
        self.log.flush()
        return (Path(self.profile.name) / "chromium.log").read_bytes()[-2000:].decode(
            "utf-8", "replace")

    def call(self, method, **params):
        """Sends a command to the page (to the browser before the page is
        attached) and returns its result; events that arrive meanwhile are
        kept in `events`."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._receive(method)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise BrowserError(f"{method}: {reply['error']}")
                return reply["result"]
            if "method" in reply:
                self.events.append(reply)

    def _receive(self, waiting_for):
        deadline = time.monotonic() + self.timeout
        while b"\0" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.replies], [], [], remaining)[0]:
                raise BrowserError(f"no answer to {waiting_for}; log:\n{self.log_tail()}")
            chunk = os.read(self.replies, 1 << 20)
            if not chunk:
                raise BrowserError(f"chromium ended; log:\n{self.log_tail()}")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def _wait_for_event(self, method):
        while not any(event["method"] == method for event in self.events):
            reply = self._receive(method)
            if "method" in reply:
                self.events.append(reply)

    def load(self, path, width, height=900):
        """Opens the file at `path` in a window `width` CSS pixels wide and
        waits for its load event; returns (requested URLs, errors logged)."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        self.events = []
        self.call("Page.navigate", url=Path(path).resolve().as_uri())
        self._wait_for_event("Page.loadEventFired")
        # One more round trip, so that what the load logged has arrived.
        self.evaluate("document.readyState")
        requests = [e["params"]["request"]["url"] for e in self.events
                    if e["method"] == "Network.requestWillBeSent"]
        errors = [e["params"] for e in self.events
                  if e["method"] == "Runtime.exceptionThrown"
                  or (e["method"] == "Runtime.consoleAPICalled"
                      and e["params"]["type"] in ("error", "assert"))
                  or (e["method"] == "Log.entryAdded"
                      and e["params"]["entry"]["level"] == "error")]
        return requests, errors

    def resize(self, width, height=900, media=""):
        """Lays the page out again at another width, for the screen or, with
        media="print", as it prints."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)
        self.call("Emulation.setEmulatedMedia", media=media)

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, as JSON gives it."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression!r}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def screenshot(self):
        """The visible part of the page as a PNG, decoded (see decode_png)."""
        png = self.call("Page.captureScreenshot", format="png")["data"]
        return decode_png(base64.b64decode(png))


def decode_png(png):
    """The pixel rows of an 8-bit RGB or RGBA PNG that is not interlaced, as
    (bytes per pixel, rows of bytes)."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat = 8, b""
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        data = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"PNG depth {depth}, colour type {colour}, interlace {interlace}")
        elif kind == b"IDAT":
            idat += data
        at += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytes(stride)
    for y in range(height):
        start = y * (stride + 1) + 1
        line = _unfilter(raw[start - 1], raw[start:start + stride], previous, channels)
        rows.append(line)
        previous = line
    return channels, rows


def _unfilter(kind, line, previous, channels):
    if kind == 0:
        return bytes(line)
    if kind == 2:
        return bytes((a + b) & 0xFF for a, b in zip(line, previous))
    out = bytearray(line)
    for i in range(len(out)):
        left = out[i - channels] if i >= channels else 0
        up = previous[i]
        up_left = previous[i - channels] if i >= channels else 0
        if kind == 1:
            out[i] = (out[i] + left) & 0xFF
        elif kind == 3:
            out[i] = (out[i] + (left + up) // 2) & 0xFF
        elif kind == 4:
            guess = left + up - up_left
            nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                          (abs(guess - up_left), 2, up_left))[2]
            out[i] = (out[i] + nearest) & 0xFF
    return bytes(out)
