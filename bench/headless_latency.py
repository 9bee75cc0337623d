#!/usr/bin/env python3
"""Latency of the headless monitor: from a trace frame leaving linovex-linesim to the status
line it causes on the monitor's standard output, through Debian's libcapi20 over 127.0.0.1.

usage: bench/headless_latency.py [BUILD_DIR] [CALLS] [--clients N] [--mqtt] [--stuck-client] [--spacing S]
                                 [--wrap COMMAND]

Plays CALLS incoming SETUPs 50 ms apart, each with its own calling number, so that each one
changes the status line. The simulator stamps every frame it sends with CLOCK_MONOTONIC
(--log-frames); this script stamps every status line when it reads it, with the same clock.

--clients N  N clients of the line server (--event-server on a free loopback port) read the events
--mqtt       a local mosquitto on a free loopback port, the monitor publishing to it (--mqtt) and
             mosquitto_sub reading everything
--stuck-client  one more line-server client that never reads (a receive buffer of 4 KiB): the
             monitor must cut it off once it is 64 KiB behind, without the latency suffering
--spacing S  seconds between the SETUPs (default 0.05, whole milliseconds); each call is released
             halfway to the next
--wrap COMMAND  runs the monitor under COMMAND (split as a shell would), e.g. "valgrind --tool=callgrind
             --callgrind-out-file=cg.out"; the wrapper must hand SIGINT to the monitor (valgrind does)
--no-history  the history (on by default) switched off in the profile
--hook COMMAND  a Ring program in section Hooks of the profile (e.g. "/bin/sleep 60"), with
             --hook-timeout T seconds (default 30); the monitor's hook children are sampled every 50 ms
             and the oldest age seen is printed, with the time the last one ended
--web N      the web view on (--web on a free loopback port) with N readers of its live events
--sse-latency  also: from the frame to the status event one more reader of the live events gets
--scrape S   a GET of /metrics every S seconds (checked to answer 200) while the calls play
--soak S     instead: the scenarios/ folder on two controllers in a loop at --speed F (default 20)
             for S seconds, printing the monitor's VmRSS and VmHWM every 10 s
"""
import argparse
import json
import os
import shlex
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from event_outputs import SseClient, free_port, http_get, memory, read_clients, start_broker

parser = argparse.ArgumentParser(usage="%(prog)s [BUILD_DIR] [CALLS] [--clients N] [--mqtt] [--wrap COMMAND] [--soak SECONDS [--speed F]]")
parser.add_argument("build", nargs="?", default="build")
parser.add_argument("calls", nargs="?", type=int, default=300)
parser.add_argument("--clients", type=int, default=0)
parser.add_argument("--mqtt", action="store_true")
parser.add_argument("--stuck-client", action="store_true")
parser.add_argument("--spacing", type=float, default=0.05)
parser.add_argument("--soak", type=float, default=0, metavar="SECONDS")
parser.add_argument("--speed", type=float, default=20)
parser.add_argument("--wrap", default="", metavar="COMMAND")
parser.add_argument("--hook", default="", metavar="COMMAND")
parser.add_argument("--hook-timeout", type=int, default=30)
parser.add_argument("--no-history", action="store_true")
parser.add_argument("--web", type=int, default=-1, metavar="N")
parser.add_argument("--sse-latency", action="store_true")
parser.add_argument("--scrape", type=float, default=0, metavar="SECONDS")
options = parser.parse_args()
build, calls, clients, with_mqtt = options.build, options.calls, options.clients, options.mqtt


def setup_frame(i):
    digits = "30%07d" % i                          # national number 30xxxxxxx, shown as 030xxxxxxx
    calling = [0x6C, 2 + len(digits), 0x21, 0x83] + [ord(d) for d in digits]
    called = [0x70, 0x05, 0xC1] + [ord(d) for d in "4711"]
    cr = i % 127 + 1
    q931 = [0x08, 0x01, cr, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89] + calling + called
    return [0x02, 0xFF, 0x03] + q931, cr, "0" + digits


def profile_text():
    text = "[Orbalink]\nZelTime=0\nZelLog=0\nZelTrace=0\nZelSound=0\n"
    if options.no_history:
        text += "[Linovex]\nHistory=0\n"
    if options.hook:
        text += "[Hooks]\nRing=%s\nTimeout=%d\n" % (options.hook, options.hook_timeout)
    return text


class HookWatch(threading.Thread):
    """Samples the monitor's children (the hook programs, not its CAPI process) every 50 ms: the oldest age seen, how
    many at most, and when the last one was gone."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid, self.stop, self.oldest, self.most, self.last_seen = pid, threading.Event(), 0.0, 0, None
        self.tick = os.sysconf("SC_CLK_TCK")

    def children(self):
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % name) as f:
                    head, tail = f.read().rsplit(")", 1)
                fields = tail.split()
            except (OSError, ValueError):
                continue
            # The monitor's own CAPI process is no hook.
            if int(fields[1]) == self.pid and not head.split("(", 1)[1].startswith("linovex"):
                found.append(int(fields[19]) / self.tick)
        return found

    def run(self):
        while not self.stop.is_set():
            with open("/proc/uptime") as f:
                now = float(f.read().split()[0])
            starts = self.children()
            if starts:
                self.last_seen = time.monotonic()
                self.most = max(self.most, len(starts))
                self.oldest = max(self.oldest, now - min(starts))
            self.stop.wait(0.05)


def start_monitor(folder, stdout):
    """linovex --headless --quiet against the simulator whose .capi20rc is in folder, with the
    line-server clients and the broker asked for; returns it, the clients' stop event and the
    helper processes."""
    env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=os.path.join(folder, "profile.ini"))
    command = shlex.split(options.wrap) + [os.path.join(build, "src/app/linovex"), "--headless", "--quiet", "--folder", folder]
    helpers = []
    if with_mqtt:
        mqtt_port, helpers = start_broker(folder)
        command += ["--mqtt", "127.0.0.1:%d" % mqtt_port]
        events = open(os.path.join(folder, "mqtt-events.txt"), "w")
        helpers.insert(0, subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(mqtt_port), "-t",
                                            "linovex/event", "-q", "1"], stdout=events, stderr=subprocess.DEVNULL))
    if clients or options.stuck_client:
        event_port = free_port()
        command += ["--event-server", "127.0.0.1:%d" % event_port]
    global web_port
    if options.web >= 0 or options.sse_latency:
        web_port = free_port()
        command += ["--web", str(web_port)]
    monitor = subprocess.Popen(command, stdout=stdout, env=env, bufsize=0,
                               stderr=open(os.path.join(folder, "monitor.err"), "w"))
    stop = threading.Event()
    if web_port:
        start_web_clients(stop)
    if clients:
        connected, _ = read_clients(event_port, clients, stop)
        if len(connected) != clients:
            print("only %d of %d line-server clients connected" % (len(connected), clients))
    global stuck
    if options.stuck_client:
        stuck = socket.socket()
        stuck.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        for _ in range(500):
            try:
                stuck.connect(("127.0.0.1", event_port))
                break
            except OSError:
                time.sleep(0.01)
    return monitor, stop, helpers


stuck = None
web_port = 0
web_readers = []
sse_seen = {}
scrapes = {"ok": 0, "failed": 0}


def start_web_clients(stop):
    """The readers of the live events, the latency reader and the scraper of /metrics."""
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", web_port), 0.1).close()
            break
        except OSError:
            time.sleep(0.02)
    for _ in range(max(options.web, 0)):
        reader = SseClient(web_port)
        reader.start()
        web_readers.append(reader)
    if options.sse_latency:
        def stamp(name, data, ns):
            if name == "status":
                text = json.loads(data)["status"]
                if text not in sse_seen:
                    sse_seen[text] = ns
        reader = SseClient(web_port, stamp)
        reader.start()
        web_readers.append(reader)
    for reader in web_readers:
        reader.connected.wait(5)
    if options.scrape > 0:
        def scrape():
            while not stop.is_set():
                try:
                    code, body = http_get(web_port, "/metrics")
                    scrapes["ok" if code == 200 and b"linovex_frames_received_total" in body else "failed"] += 1
                except OSError:
                    scrapes["failed"] += 1
                stop.wait(options.scrape)
        threading.Thread(target=scrape, daemon=True).start()


def web_summary():
    if not web_port:
        return ""
    return "; web: %d event readers (%d still reading, %d events read), /metrics scraped %d times (%d failed)" % (
        len(web_readers), sum(1 for r in web_readers if not r.ended), sum(r.events for r in web_readers),
        scrapes["ok"] + scrapes["failed"], scrapes["failed"])


def stuck_client_was_cut_off():
    """Whether the monitor closed the client that never read: its data ends within 5 s."""
    stuck.settimeout(0.5)
    end = time.monotonic() + 5
    while time.monotonic() < end:
        try:
            if not stuck.recv(1 << 20):
                return True
        except socket.timeout:
            pass
        except OSError:
            return True
    return False


def stop_all(monitor, stop, sim, helpers):
    """Ends the monitor (SIGINT, as Ctrl-C) and everything started beside it; the monitor's exit code."""
    monitor.send_signal(2)
    code = monitor.wait(10)
    stop.set()
    sim.terminate()
    sim.wait(10)
    for helper in helpers:
        helper.terminate()
        helper.wait(10)
    return code


def soak(seconds, speed):
    """The scenarios of scenarios/ on two controllers, in a loop at speed times their pace, for
    seconds; the monitor's memory every 10 s."""
    folder = tempfile.mkdtemp(prefix="linovex-soak.")
    with open(os.path.join(folder, "profile.ini"), "w") as f:
        f.write(profile_text())
    scenarios = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenarios")
    sim = subprocess.Popen([os.path.join(build, "tools/linesim/linovex-linesim"), "--controllers", "2", "--scenario",
                            scenarios, "--loop", "--speed", str(speed), "--write-rc", folder],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(os.path.join(folder, ".capi20rc")):
        time.sleep(0.01)
    out = open(os.path.join(folder, "monitor.out"), "w")
    monitor, stop, helpers = start_monitor(folder, out)
    start = time.monotonic()
    cpu_start = os.times()
    samples = []
    while time.monotonic() - start < seconds and monitor.poll() is None:
        time.sleep(10)
        samples.append((time.monotonic() - start,) + memory(monitor.pid))
        print("%5.0f s  VmRSS %6d kB  VmHWM %6d kB" % samples[-1], flush=True)
    with open("/proc/%d/stat" % monitor.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    still_reading = sum(1 for r in web_readers if not r.ended)
    code = stop_all(monitor, stop, sim, helpers)
    if web_port:
        print("web: %d of %d event readers still reading at the end, %d events read; /metrics scraped %d times, "
              "%d failed" % (still_reading, len(web_readers), sum(r.events for r in web_readers),
                            scrapes["ok"] + scrapes["failed"], scrapes["failed"]))
    events = 0
    if with_mqtt:
        with open(os.path.join(folder, "mqtt-events.txt")) as f:
            events = sum(1 for _ in f)
    print("exit %d; %d call events over MQTT (%.0f a second); monitor CPU %.1f s in %.0f s" % (
        code, events, events / seconds, cpu, seconds))
    if len(samples) > 3:
        print("VmRSS after %.0f s: %d kB, at the end: %d kB; VmHWM %d kB -> %d kB" % (
            samples[2][0], samples[2][1], samples[-1][1], samples[2][2], samples[-1][2]))
    return 0 if code == 0 else 1


def main():
    folder = tempfile.mkdtemp(prefix="linovex-latency.")
    expected = {}
    with open(os.path.join(folder, "latency.frames"), "w") as f:
        for i in range(calls):
            frame, cr, number = setup_frame(i)
            t = 0.5 + i * options.spacing
            # The simulator takes milliseconds.
            f.write("%.3f 1 N %s\n" % (t, " ".join("%02X" % b for b in frame)))
            f.write("%.3f 1 N %s\n" % (t + round(options.spacing / 2, 3), "02 FF 03 08 01 %02X 5A" % cr))
            expected["4711<" + number] = "%02X" % frame[-1]
    with open(os.path.join(folder, "profile.ini"), "w") as f:
        f.write(profile_text())
    frame_log = os.path.join(folder, "frames.log")
    sim = subprocess.Popen([os.path.join(build, "tools/linesim/linovex-linesim"), "--scenario",
                            os.path.join(folder, "latency.frames"), "--write-rc", folder, "--log-frames", frame_log],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(os.path.join(folder, ".capi20rc")):
        if sim.poll() is not None:
            print("the simulator ended with %d" % sim.returncode)
            return 1
        time.sleep(0.01)
    monitor, stop, helpers = start_monitor(folder, subprocess.PIPE)
    watch = None
    if options.hook:
        watch = HookWatch(monitor.pid)
        watch.start()
    seen = {}
    end = time.monotonic() + 0.5 + calls * options.spacing + 5
    line = b""
    while time.monotonic() < end and len(seen) < calls:
        chunk = monitor.stdout.readline()
        if not chunk:
            break
        stamp = time.monotonic_ns()
        text = chunk.decode("utf-8", "replace").rstrip("\n")
        if text in expected and text not in seen:
            seen[text] = stamp
    cut_off = stuck_client_was_cut_off() if stuck is not None else None
    if options.sse_latency:
        # The status events arrive beside the standard output's lines: wait for the last ones.
        wait_end = time.monotonic() + 3
        while time.monotonic() < wait_end and len([k for k in expected if k in sse_seen]) < len(seen):
            time.sleep(0.05)
    last_frame = time.monotonic()
    if watch is not None:
        # Every program must end within its time limit (SIGKILL 2 s after SIGTERM at the latest);
        # the 4 running and 64 waiting take 17 rounds at most.
        limit = 17 * (options.hook_timeout + 2) + 5
        while time.monotonic() < last_frame + limit and watch.children():
            time.sleep(0.1)
        watch.stop.set()
        watch.join()
    stop_all(monitor, stop, sim, helpers)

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
    print("frames matched: %d of %d (line-server clients: %d, MQTT: %s)" % (
        len(latencies), calls, clients, "on" if with_mqtt else "off"))
    print("latency ms: median %.3f, p90 %.3f, p99 %.3f, max %.3f%s" % (
        statistics.median(latencies), latencies[int(len(latencies) * 0.9)],
        latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))], latencies[-1], web_summary()))
    if options.sse_latency:
        sse = []
        for i in range(min(calls, len(setups))):
            _, _, number = setup_frame(i)
            key = "4711<" + number
            if key in sse_seen:
                sse.append((sse_seen[key] - setups[i]) / 1e6)
        sse.sort()
        if sse:
            print("frame -> SSE status event ms (%d of %d): median %.3f, p90 %.3f, p99 %.3f, max %.3f" % (
                len(sse), calls, statistics.median(sse), sse[int(len(sse) * 0.9)],
                sse[min(len(sse) - 1, int(len(sse) * 0.99))], sse[-1]))
        else:
            print("frame -> SSE: no status event matched")
    if watch is not None:
        with open(os.path.join(folder, "monitor.err")) as f:
            said = f.read()
        print("hook %r, Timeout=%d: at most %d running, oldest %.2f s, still running %s; "
              "%d SIGTERM, %d SIGKILL, drops said %d times" % (
                  options.hook, options.hook_timeout, watch.most, watch.oldest,
                  "none" if not watch.children() else "SOME", said.count(": SIGTERM"), said.count(": SIGKILL"),
                  said.count("further events start none")))
    if cut_off is not None:
        print("the client that never read was %s" % ("cut off" if cut_off else "NOT cut off"))
    return 0


if __name__ == "__main__":
    sys.exit(soak(options.soak, options.speed) if options.soak else main())
