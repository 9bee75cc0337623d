#!/usr/bin/env python3
"""Latency of the headless monitor: from a trace frame leaving linovex-linesim to the status
line it causes on the monitor's standard output, through Debian's libcapi20 over 127.0.0.1.

usage: bench/headless_latency.py [BUILD_DIR] [CALLS]

Plays CALLS incoming SETUPs 50 ms apart, each with its own calling number, so that each one
changes the status line. The simulator stamps every frame it sends with CLOCK_MONOTONIC
(--log-frames); this script stamps every status line when it reads it, with the same clock.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build"
calls = int(sys.argv[2]) if len(sys.argv) > 2 else 300


def setup_frame(i):
    digits = "30%07d" % i                          # national number 30xxxxxxx, shown as 030xxxxxxx
    calling = [0x6C, 2 + len(digits), 0x21, 0x83] + [ord(d) for d in digits]
    called = [0x70, 0x05, 0xC1] + [ord(d) for d in "4711"]
    cr = i % 127 + 1
    q931 = [0x08, 0x01, cr, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89] + calling + called
    return [0x02, 0xFF, 0x03] + q931, cr, "0" + digits


def main():
    folder = tempfile.mkdtemp(prefix="linovex-latency.")
    expected = {}
    with open(os.path.join(folder, "latency.frames"), "w") as f:
        for i in range(calls):
            frame, cr, number = setup_frame(i)
            t = 0.5 + i * 0.05
            f.write("%.3f 1 N %s\n" % (t, " ".join("%02X" % b for b in frame)))
            f.write("%.3f 1 N %s\n" % (t + 0.02, "02 FF 03 08 01 %02X 5A" % cr))  # RELEASE COMPLETE
            expected["4711<" + number] = "%02X" % frame[-1]
    with open(os.path.join(folder, "profile.ini"), "w") as f:
        f.write("[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n")
    frame_log = os.path.join(folder, "frames.log")
    sim = subprocess.Popen([os.path.join(build, "tools/linesim/linovex-linesim"), "--scenario",
                            os.path.join(folder, "latency.frames"), "--write-rc", folder, "--log-frames", frame_log],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(os.path.join(folder, ".capi20rc")):
        time.sleep(0.01)
    env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=os.path.join(folder, "profile.ini"))
    monitor = subprocess.Popen([os.path.join(build, "src/app/linovex"), "--headless", "--quiet", "--folder", folder],
                               stdout=subprocess.PIPE, env=env, bufsize=0)
    seen = {}
    end = time.monotonic() + 0.5 + calls * 0.05 + 5
    line = b""
    while time.monotonic() < end and len(seen) < calls:
        chunk = monitor.stdout.readline()
        if not chunk:
            break
        stamp = time.monotonic_ns()
        text = chunk.decode("utf-8", "replace").rstrip("\n")
        if text in expected and text not in seen:
            seen[text] = stamp
    monitor.send_signal(2)
    monitor.wait(10)
    sim.terminate()
    sim.wait(10)

    sent = []
    with open(frame_log) as f:
        for row in f:
            ns, _, octets = row.split(" ", 2)
            sent.append((int(ns), octets.strip()))
    setups = [ns for ns, octets in sent if octets.split()[6] == "05"]  # the SETUPs in order
    latencies = []
    for i in range(min(calls, len(setups))):
        _, _, number = setup_frame(i)
        key = "4711<" + number
        if key in seen:
            latencies.append((seen[key] - setups[i]) / 1e6)
    if not latencies:
        print("no status line matched")
        return 1
    latencies.sort()
    print("frames matched: %d of %d" % (len(latencies), calls))
    print("latency ms: median %.3f, p90 %.3f, p99 %.3f, max %.3f" % (
        statistics.median(latencies), latencies[int(len(latencies) * 0.9)],
        latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))], latencies[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
