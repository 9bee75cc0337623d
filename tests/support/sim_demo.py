"""What the Python end-to-end tests share: the simulator started for a folder, and every
started process ended (terminated, killed when it does not end within 10 s)."""
import os
import subprocess
import time


def start_simulator(build, folder, args):
    """linovex-linesim with args, writing its .capi20rc into folder; waits up to 10 s for it."""
    process = subprocess.Popen([os.path.join(build, "tools/linesim/linovex-linesim")] + args +
                               ["--write-rc", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end = time.monotonic() + 10
    while not os.path.exists(os.path.join(folder, ".capi20rc")) and time.monotonic() < end:
        time.sleep(0.05)
    return process


def end_all(processes):
    """Ends the processes, the last started first."""
    for p in reversed(processes):
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
