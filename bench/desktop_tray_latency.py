#!/usr/bin/env python3
"""Latency of the desktop monitor's tray icon: from a trace frame leaving linovex-linesim to the
tray picture it changes, through Debian's libcapi20 over 127.0.0.1, in the tray of trayer under
openbox. Run under an X server:

usage: xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bench/desktop_tray_latency.py [BUILD_DIR] [CALLS]
       [--clients N] [--mqtt]

Plays CALLS incoming SETUPs 400 ms apart, each released 200 ms later, so that every frame
changes the tray picture (ICON10, then ICON00). The simulator stamps every frame it sends with
CLOCK_MONOTONIC (--log-frames); the monitor (--verbose) says each new tray picture on standard
error right after handing it to the tray icon, and this script stamps the line when it reads it.

--clients N  the line server on (--event-server on a free loopback port), N clients reading the events
--mqtt       a local mosquitto on a free loopback port, the monitor publishing to it (--mqtt) and
             mosquitto_sub reading every topic
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from event_outputs import free_port, read_clients, start_broker

parser = argparse.ArgumentParser()
parser.add_argument("build", nargs="?", default="build")
parser.add_argument("calls", nargs="?", type=int, default=50)
parser.add_argument("--clients", type=int, default=0, metavar="N")
parser.add_argument("--mqtt", action="store_true")
options = parser.parse_args()
build, calls = options.build, options.calls


def frames_file(path):
    with open(path, "w") as f:
        for i in range(calls):
            cr = i % 127 + 1
            t = 1.0 + i * 0.4
            setup = "02 FF 03 08 01 %02X 05 04 03 80 90 A3 18 01 89 6C 0B 21 83 33 30 31 32 33 34 35 36 37 " \
                    "70 05 C1 34 37 31 31" % cr
            f.write("%.3f 1 N %s\n" % (t, setup))
            f.write("%.3f 1 N 02 FF 03 08 01 %02X 5A\n" % (t + 0.2, cr))  # RELEASE COMPLETE


def wait_for(check, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.05)
    return False


def quiet(args):
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def main():
    folder = tempfile.mkdtemp(prefix="linovex-tray-latency.")
    helpers = []
    stop = threading.Event()
    try:
        os.mkdir(os.path.join(folder, "rt"), 0o700)
        frames_file(os.path.join(folder, "tray.frames"))
        with open(os.path.join(folder, "profile.ini"), "w") as f:
            f.write("[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\nZelPop=0\n")
        env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=os.path.join(folder, "profile.ini"),
                   XDG_RUNTIME_DIR=os.path.join(folder, "rt"), XDG_CONFIG_HOME=os.path.join(folder, "cfg"))
        helpers.append(subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                         "--width", "120", "--height", "24"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        helpers.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        if not wait_for(lambda: quiet(["xdotool", "search", "--class", "trayer"]), 10):
            print("trayer did not start")
            return 1
        frame_log = os.path.join(folder, "frames.log")
        helpers.append(subprocess.Popen([os.path.join(build, "tools/linesim/linovex-linesim"), "--scenario",
                                         os.path.join(folder, "tray.frames"), "--write-rc", folder,
                                         "--log-frames", frame_log],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: os.path.exists(os.path.join(folder, ".capi20rc")), 10):
            print("the simulator did not start")
            return 1
        command = [os.path.join(build, "src/app/linovex"), "--folder", folder + "/", "--verbose"]
        if options.mqtt:
            mqtt_port, broker = start_broker(folder, os.path.join(folder, "mqtt.txt"))
            helpers += reversed(broker)  # ended after the monitor, the reader before the broker
            command += ["--mqtt", "127.0.0.1:%d" % mqtt_port]
        if options.clients:
            event_port = free_port()
            command += ["--event-server", "127.0.0.1:%d" % event_port]
        monitor = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, bufsize=0)
        helpers.append(monitor)
        if options.clients:
            connected, received = read_clients(event_port, options.clients, stop)
            if len(connected) != options.clients:
                print("only %d of %d line-server clients connected" % (len(connected), options.clients))
                return 1
        pictures = []
        end = time.monotonic() + 15 + calls * 0.4
        while time.monotonic() < end and len(pictures) < 2 * calls + 1:
            line = monitor.stderr.readline()
            if not line:
                break
            stamp = time.monotonic_ns()
            text = line.decode("utf-8", "replace").rstrip("\n")
            if text.startswith("tray: "):
                pictures.append((stamp, text[6:]))
        # The picture of the start (ICON00) comes before any call.
        while pictures and pictures[0][1] != "ICON10":
            pictures.pop(0)
        sent = []
        with open(frame_log) as f:
            for row in f:
                ns, _, octets = row.split(" ", 2)
                kind = octets.split()[6].upper() if len(octets.split()) > 6 else ""
                if kind in ("05", "5A"):
                    sent.append(int(ns))
        latencies = [(stamp - sent_ns) / 1e6 for (stamp, _), sent_ns in zip(pictures, sent)]
        if not latencies:
            print("no tray picture matched")
            return 1
        latencies.sort()
        # The outputs must have carried the calls for the figure to count.
        if options.clients:
            print("octets read by the line-server clients: %s" % " ".join(str(n) for n in received))
        if options.mqtt:
            with open(os.path.join(folder, "mqtt.txt"), errors="replace") as f:
                print("MQTT messages read: %d" % sum(1 for _ in f))
        print("tray changes matched: %d of %d (line-server clients: %d, MQTT: %s)" % (
            len(latencies), 2 * calls, options.clients, "on" if options.mqtt else "off"))
        print("frame to tray picture ms: median %.3f, p90 %.3f, max %.3f" % (
            statistics.median(latencies), latencies[int(len(latencies) * 0.9)], latencies[-1]))
        return 0
    finally:
        stop.set()
        for p in reversed(helpers):
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
