#!/usr/bin/python3
"""The demo scenario (two controllers, played 10 times as fast, looping) through the simulator,
Debian's libcapi20 and `linovex --headless --event-server`, read by two plain TCP clients at once:
`nc` and a Python socket. Both must receive the demo's calls as the call-monitor line protocol
has them: a call answered on controller 1 while an outgoing one on controller 2 is set up en bloc,
an incoming answered call on controller 2, an outgoing call dialled digit by digit, and two calls
ringing at once of which one is missed.

usage: event_lines_demo_test.py BUILD_DIR SOURCE_DIR
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_demo import end_all, start_simulator  # noqa: E402

build, source = sys.argv[1], sys.argv[2]
STAMP = r"\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d;"
SECONDS = r"\d+"

# One round of the demo, the lines without their time stamps.
ROUND_START = [
    "RING;0;0301234567;4711;ISDN1;",
    "CALL;1;1;5550;010190401234567;ISDN2;",
    "CONNECT;0;1;0301234567;",
    "CONNECT;1;1;010190401234567;",
    "DISCONNECT;1;%s;" % SECONDS,
    "DISCONNECT;0;%s;" % SECONDS,
    "RING;0;06912345678;5551;ISDN2;",
    "CONNECT;0;2;06912345678;",
    "CALL;1;2;4712;08912345;ISDN1;",
    "CONNECT;1;2;08912345;",
    "DISCONNECT;0;%s;" % SECONDS,
    "DISCONNECT;1;%s;" % SECONDS,
]


def round_end(first, second):
    """The two calls set up in the same moment on both controllers: whichever the monitor sees
    first gets id 0. The one on controller 1 is missed: its DISCONNECT says 0 seconds."""
    ids = {first: "0", second: "1"}
    rings = {"c1": "RING;%s;04021987654;4711;ISDN1;", "c2": "RING;%s;0301112223;5550;ISDN2;"}
    return [rings[first] % ids[first], rings[second] % ids[second],
            "CONNECT;%s;1;0301112223;" % ids["c2"],
            "DISCONNECT;%s;0;" % ids["c1"],
            "DISCONNECT;%s;%s;" % (ids["c2"], SECONDS)]


ROUNDS = [ROUND_START + round_end("c1", "c2"), ROUND_START + round_end("c2", "c1")]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def has_round(text):
    """A whole round, in order and without other lines between, in what a client received."""
    lines = text.split("\r\n")
    for expected in ROUNDS:
        pattern = [re.compile(STAMP + re.escape(line).replace(re.escape(SECONDS), SECONDS) + "$")
                   for line in expected]
        for start in range(len(lines) - len(pattern) + 1):
            if all(p.match(lines[start + i]) for i, p in enumerate(pattern)):
                return True
    return False


def main():
    folder = tempfile.mkdtemp(prefix="linovex-demo-events.")
    processes = []
    try:
        with open(os.path.join(folder, "profile.ini"), "w") as f:
            f.write("[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n")
        processes.append(start_simulator(build, folder, ["--controllers", "2", "--speed", "10", "--loop", "--scenario",
                                                          os.path.join(source, "scenarios/demo.frames")]))
        port = free_port()
        env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=os.path.join(folder, "profile.ini"))
        monitor = subprocess.Popen([os.path.join(build, "src/app/linovex"), "--headless", "--quiet", "--folder",
                                    folder + "/", "--event-server", "127.0.0.1:%d" % port],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        processes.append(monitor)
        client = None
        end = time.monotonic() + 20
        while client is None and time.monotonic() < end:
            try:
                client = socket.create_connection(("127.0.0.1", port), timeout=1)
            except OSError:
                time.sleep(0.05)
        if client is None:
            print("FAIL: the event server did not listen")
            return 1
        nc_out = open(os.path.join(folder, "nc.out"), "wb")
        processes.append(subprocess.Popen(["nc", "-d", "127.0.0.1", str(port)], stdout=nc_out,
                                          stderr=subprocess.DEVNULL))
        client.settimeout(0.2)
        received = b""
        # A round takes about 17 s at this speed; the clients may join in the middle of one.
        end = time.monotonic() + 60
        while time.monotonic() < end:
            try:
                chunk = client.recv(4096)
                if not chunk:
                    break
                received += chunk
            except socket.timeout:
                pass
            with open(os.path.join(folder, "nc.out"), "rb") as f:
                by_nc = f.read()
            if has_round(received.decode("utf-8", "replace")) and has_round(by_nc.decode("utf-8", "replace")):
                print("PASS: both clients received a whole round of the demo")
                return 0
        print("FAIL: no whole round of the demo")
        print("--- Python socket\n" + received.decode("utf-8", "replace"))
        with open(os.path.join(folder, "nc.out"), "rb") as f:
            print("--- nc\n" + f.read().decode("utf-8", "replace"))
        return 1
    finally:
        end_all(processes)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
