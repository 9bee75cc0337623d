#!/usr/bin/env python3
"""The monitor's CAPI process: its memory while registered, and the time from its crash to the
next successful registration with a well-behaved server waiting (linovex-linesim).

usage: bench/capi_process.py [BUILD_DIR] [CRASHES]

Starts the headless monitor against the simulator, waits for its registration, reads the CAPI
process's VmRSS and VmHWM, then CRASHES times (default 10): kills the CAPI process with SIGSEGV
(as a crash inside libcapi20 would end it) and times until the monitor says "CAPI registered
again". Prints each time and the median; the restart back-off's first wait (5 s) is part of it.
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from event_outputs import memory

build = sys.argv[1] if len(sys.argv) > 1 else "build"
crashes = int(sys.argv[2]) if len(sys.argv) > 2 else 10


def wait_until(condition, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.002)
    return False


def capi_process(monitor):
    """The monitor's child that runs linovex-capi-child (searched over all its threads)."""
    for task in os.listdir("/proc/%d/task" % monitor):
        try:
            with open("/proc/%d/task/%s/children" % (monitor, task)) as f:
                for pid in f.read().split():
                    with open("/proc/%s/cmdline" % pid, "rb") as c:
                        if b"linovex-capi-child" in c.read():
                            return int(pid)
        except OSError:
            continue
    return None


folder = tempfile.mkdtemp(prefix="linovex-capi-process.")
sim = subprocess.Popen([os.path.join(build, "tools/linesim/linovex-linesim"), "--manufacturer", "AVM Berlin",
                        "--write-rc", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wait_until(lambda: os.path.exists(os.path.join(folder, ".capi20rc")), 10)
out_path = os.path.join(folder, "monitor.out")
env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=os.path.join(folder, "profile.ini"))
with open(out_path, "w") as out:
    monitor = subprocess.Popen([os.path.join(build, "src/app/linovex"), "--headless", "--folder", folder],
                               stdout=out, stderr=subprocess.DEVNULL, env=env)


def said(text):
    with open(out_path) as f:
        return f.read().count(text)


try:
    if not wait_until(lambda: capi_process(monitor.pid) is not None, 10):
        sys.exit("no CAPI process")
    time.sleep(1)  # registered: the trace is on
    rss, hwm = memory(capi_process(monitor.pid))
    print("CAPI process while registered: VmRSS %d kB, VmHWM %d kB" % (rss, hwm), flush=True)
    times = []
    for i in range(crashes):
        child = capi_process(monitor.pid)
        before = said("CAPI registered again")
        started = time.monotonic()
        os.kill(child, signal.SIGSEGV)
        if not wait_until(lambda: said("CAPI registered again") > before, 120):
            sys.exit("no registration after crash %d" % (i + 1))
        times.append((time.monotonic() - started) * 1000)
        print("crash %d: registered again after %.0f ms" % (i + 1, times[-1]), flush=True)
        wait_until(lambda: capi_process(monitor.pid) not in (None, child), 10)
    print("crash to registration: median %.0f ms (%.0f to %.0f ms) over %d crashes" %
          (statistics.median(times), min(times), max(times), len(times)))
finally:
    monitor.send_signal(signal.SIGINT)
    monitor.wait(10)
    sim.terminate()
    sim.wait(10)
