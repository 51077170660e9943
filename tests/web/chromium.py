# SPDX-License-Identifier: GPL-2.0-or-later
"""Headless Chromium driven over its DevTools protocol, and the web page
served from a folder on localhost: what the page's test and its benchmark
share.  Only the standard library: the protocol goes over a pipe
(--remote-debugging-pipe), one JSON message after another, each ended by a
NUL byte.
"""

import fcntl
import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time


class ProtocolError(Exception):
    pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    """A static web server for one folder, on a free port of 127.0.0.1."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}/{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium with a fresh profile, and one page in it."""

    def __init__(self, width=1024, height=900):
        exe = find_chromium()
        if exe is None:
            raise RuntimeError("no chromium installed")
        self.profile = tempfile.mkdtemp(prefix="fw-chromium-")
        to_child_r, self._to_child = os.pipe()
        self._from_child, from_child_w = os.pipe()

        def pipes_as_3_and_4():
            # Out of the way first: either end may sit on 3 or 4 already, and
            # dup2 onto itself would keep it close-on-exec.
            ends = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_child_r, from_child_w)]
            for target, fd in zip((3, 4), ends):
                os.dup2(fd, target)
                os.close(fd)

        args = [
            exe, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--no-default-browser-check", "--mute-audio",
            "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
            f"--window-size={width},{height}", f"--user-data-dir={self.profile}", "about:blank",
        ]
        self.proc = subprocess.Popen(args, preexec_fn=pipes_as_3_and_4, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self._next_id = 0
        self._replies = {}
        self._events = queue.Queue()
        self._lock = threading.Condition()
        self.dialogs = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.target, self.session = self.open_tab()

    def open_tab(self, url="about:blank"):
        """A page of its own: its target, and the session that drives it."""
        target = self.call("Target.createTarget", url=url)["targetId"]
        session = self.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        self.page("Page.enable", session=session)
        self.page("Runtime.enable", session=session)
        return target, session

    def close_tab(self, target):
        self.call("Target.closeTarget", targetId=target)

    def _read(self):
        buffered = b""
        while True:
            chunk = os.read(self._from_child, 65536)
            if not chunk:
                break
            buffered += chunk
            while b"\0" in buffered:
                message, buffered = buffered.split(b"\0", 1)
                self._dispatch(json.loads(message))
        with self._lock:
            self._replies[None] = "closed"
            self._lock.notify_all()

    def _dispatch(self, message):
        if "id" in message:
            with self._lock:
                self._replies[message["id"]] = message
                self._lock.notify_all()
        elif message.get("method") == "Page.javascriptDialogOpening":
            # Leaving a running game asks first: the tests always leave.
            self.dialogs += 1
            self._send("Page.handleJavaScriptDialog", {"accept": True}, message.get("sessionId"))
        else:
            self._events.put(message)

    def _send(self, method, params, session=None):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._to_child, json.dumps(message).encode() + b"\0")
        return ident

    def _wait_reply(self, ident, timeout):
        end = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                if None in self._replies:
                    raise ProtocolError("chromium has gone")
                left = end - time.monotonic()
                if left <= 0:
                    raise ProtocolError(f"no answer to message {ident} in {timeout} s")
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise ProtocolError(reply["error"])
        return reply.get("result", {})

    def call(self, method, timeout=30, **params):
        return self._wait_reply(self._send(method, params), timeout)

    def page(self, method, timeout=30, session=None, **params):
        return self._wait_reply(self._send(method, params, session or self.session), timeout)

    def evaluate(self, expression, timeout=30, session=None):
        result = self.page("Runtime.evaluate", timeout=timeout, session=session, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise ProtocolError(result["exceptionDetails"])
        return result["result"].get("value")

    def navigate(self, url):
        self.page("Page.navigate", url=url)

    def reload(self):
        self.page("Page.reload")

    def key(self, code, key, vk, text=None, modifiers=0):
        """Presses and releases a key: its place (code), what it types (key),
        its Windows key code; modifiers: 1 Alt, 2 Ctrl, 4 Meta, 8 Shift."""
        down = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                "windowsVirtualKeyCode": vk, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.page("Input.dispatchKeyEvent", **down)
        self.page("Input.dispatchKeyEvent", type="keyUp", code=code, key=key,
                  windowsVirtualKeyCode=vk, modifiers=modifiers)

    def pids(self):
        """The browser's process and all of its descendants."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append(int(entry))
        found, todo = [], [self.proc.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(children.get(pid, []))
        return found

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except ProtocolError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_child)
        shutil.rmtree(self.profile, ignore_errors=True)


def poll(condition, what, timeout=30, step=0.02):
    """Waits until condition() gives something true, and returns it; fails
    with what after timeout seconds.  A condition met ends the wait at once."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"never happened in {timeout} s: {what}")
        time.sleep(step)
