"""The event outputs' far ends for the latency scripts: a local mosquitto with a reader of every
topic, and line-server clients that read everything."""
import os
import socket
import subprocess
import threading
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_broker(folder, read_into=None):
    """mosquitto on a free loopback port and mosquitto_sub reading every topic (into the file
    read_into, one line a message, if given); the port and the processes (to end in this order)."""
    port = free_port()
    config = os.path.join(folder, "mosquitto.conf")
    with open(config, "w") as f:
        f.write("listener %d 127.0.0.1\nallow_anonymous true\n" % port)
        if os.geteuid() == 0:
            f.write("user root\n")
    broker = subprocess.Popen(["mosquitto", "-c", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            break
        except OSError:
            time.sleep(0.01)
    out = open(read_into, "w") if read_into else subprocess.DEVNULL
    sub = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-t", "#", "-q", "1"],
                           stdout=out, stderr=subprocess.DEVNULL)
    if read_into:
        out.close()
    return port, [sub, broker]


def read_clients(port, count, stop, wait_seconds=5):
    """count line-server clients that read everything, each in its own thread, until stop is set;
    the connected sockets (fewer than count if the server did not answer within wait_seconds) and
    the octets each has read so far."""
    sockets = []
    end = time.monotonic() + wait_seconds
    for _ in range(count):
        while time.monotonic() < end:
            try:
                sockets.append(socket.create_connection(("127.0.0.1", port), 1))
                break
            except OSError:
                time.sleep(0.01)

    received = [0] * len(sockets)

    def drain(i, s):
        s.settimeout(0.2)
        while not stop.is_set():
            try:
                data = s.recv(65536)
                if not data:
                    return
                received[i] += len(data)
            except socket.timeout:
                pass
            except OSError:
                return
    for i, s in enumerate(sockets):
        threading.Thread(target=drain, args=(i, s), daemon=True).start()
    return sockets, received


def memory(pid):
    """VmRSS and VmHWM of the process in kB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for row in f:
            key, _, rest = row.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0])
    return values["VmRSS"], values["VmHWM"]


class SseClient(threading.Thread):
    """One reader of the web view's live events (GET /api/events on 127.0.0.1:port): the chunked
    stream taken apart into events; on_event(name, data, monotonic_ns) for each, in its thread."""

    def __init__(self, port, on_event=None, path="/api/events"):
        super().__init__(daemon=True)
        self.port, self.on_event, self.path = port, on_event, path
        self.events, self.ended, self.stop = 0, False, threading.Event()
        self.sock = None
        self.connected = threading.Event()

    def run(self):
        for _ in range(500):
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.port), 1)
                break
            except OSError:
                time.sleep(0.01)
        if self.sock is None:
            self.ended = True
            return
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % self.path).encode())
        self.sock.settimeout(0.2)
        raw = b""
        body = b""
        headers_done = False
        self.connected.set()
        while not self.stop.is_set():
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            except OSError:
                break
            if not data:
                break
            stamp = time.monotonic_ns()
            raw += data
            if not headers_done:
                end = raw.find(b"\r\n\r\n")
                if end < 0:
                    continue
                raw, headers_done = raw[end + 4:], True
            # Chunked transfer: size line, data, CRLF.
            while True:
                line_end = raw.find(b"\r\n")
                if line_end < 0:
                    break
                size = int(raw[:line_end].split(b";")[0] or b"0", 16)
                if len(raw) < line_end + 2 + size + 2:
                    break
                body += raw[line_end + 2:line_end + 2 + size]
                raw = raw[line_end + 2 + size + 2:]
            while b"\n\n" in body:
                block, body = body.split(b"\n\n", 1)
                name, data_text = "", ""
                for row in block.decode("utf-8", "replace").split("\n"):
                    if row.startswith("event: "):
                        name = row[7:]
                    elif row.startswith("data: "):
                        data_text = row[6:]
                if name:
                    self.events += 1
                    if self.on_event:
                        self.on_event(name, data_text, stamp)
        self.ended = True


def http_get(port, path):
    """One GET on 127.0.0.1:port; the status code and the body."""
    with socket.create_connection(("127.0.0.1", port), 5) as s:
        s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return int(head.split(b" ", 2)[1]), body
