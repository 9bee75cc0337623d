"""What the web view's test and its benchmark share: the simulator playing a scenario (the demo
by default) on two controllers and `linovex --headless --web 127.0.0.1:PORT` on it, in a folder
of their own."""
import os
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_demo import end_all, start_simulator  # noqa: E402,F401


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_http(url, monitor, seconds):
    """True once url answers 200; False when the monitor ends or the deadline passes."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if monitor.poll() is not None:
            return False
        try:
            with urllib.request.urlopen(url, timeout=2) as answer:
                return answer.status == 200
        except (urllib.error.URLError, ConnectionError, OSError):
            time.sleep(0.1)
    return False


def start_demo_monitor(build, source, folder, simulator_args, profile_lines, processes, scenario="demo.frames"):
    """Starts the simulator (the scenario with simulator_args) and the monitor serving its web view
    into processes; returns (the page's URL, the monitor) or (None, monitor) when it never served."""
    with open(folder + "profile.ini", "w") as f:
        f.write("[Orbalink]\nZelLog=1\nZelTrace=0\nZelTime=0\nZelSound=0\n[Linovex]\n" + profile_lines)
    port = free_port()
    env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=folder + "profile.ini")
    env.pop("DISPLAY", None)
    processes.append(start_simulator(build, folder, ["--controllers", "2"] + simulator_args +
                                     ["--scenario", os.path.join(source, "scenarios", scenario)]))
    out = open(folder + "monitor.out", "w")
    monitor = subprocess.Popen([os.path.join(build, "src/app/linovex"), "--headless", "--folder", folder,
                                "--web", "127.0.0.1:%d" % port], stdout=out, stderr=subprocess.STDOUT, env=env)
    processes.append(monitor)
    url = "http://127.0.0.1:%d/" % port
    return (url if wait_http(url, monitor, 30) else None), monitor
