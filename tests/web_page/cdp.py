"""A small client of Chromium's DevTools protocol over --remote-debugging-pipe (Python's standard
library only): Debian's chromium started headless with a fresh profile in a folder of its own,
one page target attached in flat mode, commands answered by id, events kept for whoever asks.
The pipe needs neither a port nor a WebSocket library: Chromium reads commands from its file
descriptor 3 and writes answers and events to 4, each message JSON ended by a NUL byte."""
import base64
import json
import os
import subprocess
import threading
import time

CHROMIUM = "/usr/bin/chromium"


class CdpError(Exception):
    pass


class Chromium:
    def __init__(self, profile_dir, width=1200, height=900, extra_args=()):
        self._lock = threading.Condition()
        self._answers = {}
        self._events = []
        self._next_id = 0
        self._closed = False
        to_chromium_r, self._to_chromium = os.pipe()
        self._from_chromium, from_chromium_w = os.pipe()
        args = [CHROMIUM, "--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + profile_dir,
                "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-default-apps", "--mute-audio", "--hide-scrollbars",
                "--window-size=%d,%d" % (width, height)] + list(extra_args)
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        args.append("about:blank")

        def pipes_on_3_and_4():
            # Moved out of the way first, so that neither lands on the other's number. Only these
            # two are inherited: Python opens every other descriptor non-inheritable.
            r, w = os.dup(to_chromium_r), os.dup(from_chromium_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.process = subprocess.Popen(args, preexec_fn=pipes_on_3_and_4, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_chromium_r)
        os.close(from_chromium_w)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None

    # ---- the pipe ----

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._from_chromium, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            pending += chunk
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                self._take(json.loads(message))
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def _take(self, message):
        with self._lock:
            if "id" in message:
                self._answers[message["id"]] = message
            else:
                self._events.append(message)
            self._lock.notify_all()

    def send(self, method, params=None, session=True, timeout=30):
        """Sends a command (to the attached page unless session is False) and returns its result;
        CdpError when Chromium answers with an error, ends, or does not answer in time."""
        with self._lock:
            self._next_id += 1
            number = self._next_id
        message = {"id": number, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_chromium, json.dumps(message).encode() + b"\0")
        end = time.monotonic() + timeout
        with self._lock:
            while number not in self._answers:
                left = end - time.monotonic()
                if self._closed or left <= 0:
                    raise CdpError("%s: %s" % (method, "Chromium ended" if self._closed else "no answer in time"))
                self._lock.wait(left)
            answer = self._answers.pop(number)
        if "error" in answer:
            raise CdpError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def events(self, method=None):
        """The events received so far (of that method)."""
        with self._lock:
            return [e for e in self._events if method is None or e.get("method") == method]

    def wait_event(self, method, timeout=30, after=0):
        """The first event of that method among those from index after on; CdpError at the deadline."""
        end = time.monotonic() + timeout
        with self._lock:
            while True:
                for e in self._events[after:]:
                    if e.get("method") == method:
                        return e
                left = end - time.monotonic()
                if self._closed or left <= 0:
                    raise CdpError("no %s within %s s" % (method, timeout))
                self._lock.wait(left)

    def event_count(self):
        with self._lock:
            return len(self._events)

    # ---- the page ----

    def open_page(self, languages=None):
        """A new page target, attached; Runtime, Log and Page events on. languages (e.g. "de-DE,de")
        is what the page then finds in navigator.languages and sends as Accept-Language."""
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Runtime", "Log", "Page", "Network"):
            self.send(domain + ".enable")
        if languages:
            agent = self.evaluate("navigator.userAgent")
            self.send("Emulation.setUserAgentOverride", {"userAgent": agent, "acceptLanguage": languages})
        return self.session

    def navigate(self, url, timeout=30):
        """Loads url and waits for its load event."""
        mark = self.event_count()
        self.send("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired", timeout, after=mark)

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression in the page (promises awaited); CdpError when it throws."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise CdpError("%s: %s" % (expression, details.get("exception", {}).get("description", details.get("text"))))
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout, what):
        """Polls expression until it is truthy and returns its value; CdpError naming what at the deadline."""
        end = time.monotonic() + timeout
        last = None
        while time.monotonic() < end:
            last = self.evaluate(expression)
            if last:
                return last
            time.sleep(0.1)
        raise CdpError("%s: not within %s s (last value %r)" % (what, timeout, last))

    def problems(self):
        """What the page reported as wrong: console errors, uncaught exceptions, Log entries of
        level error (a refused script or style under the page's Content-Security-Policy among them)."""
        found = []
        for e in self.events():
            method, p = e.get("method"), e.get("params", {})
            if method == "Runtime.exceptionThrown":
                d = p.get("exceptionDetails", {})
                found.append("exception: " + d.get("exception", {}).get("description", d.get("text", "")))
            elif method == "Runtime.consoleAPICalled" and p.get("type") in ("error", "assert"):
                found.append("console.%s: %s" % (p["type"], " ".join(str(a.get("value", a.get("description")))
                                                                    for a in p.get("args", []))))
            elif method == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
                entry = p["entry"]
                found.append("log (%s): %s %s" % (entry.get("source"), entry.get("text"), entry.get("url", "")))
        return found

    def screenshot(self, path, width, height=None, mobile=False):
        """A PNG of the page at that width; the whole page's height when height is None."""
        self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height or 800,
                                                         "deviceScaleFactor": 1, "mobile": mobile})
        if height is None:
            content = self.send("Page.getLayoutMetrics")["cssContentSize"]
            self.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": int(content["height"]) + 1,
                                                             "deviceScaleFactor": 1, "mobile": mobile})
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            self.send("Browser.close", session=False, timeout=5)
        except (CdpError, OSError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._to_chromium, self._from_chromium):
            try:
                os.close(fd)
            except OSError:
                pass
