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
