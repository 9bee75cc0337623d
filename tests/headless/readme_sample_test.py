#!/usr/bin/python3
"""README's sample of the headless monitor's output against a real run: the demo scenario on two
controllers through the simulator, Debian's libcapi20 and `linovex --headless`, at the demo's own
speed (durations count in real time). Every line of the sample must come out, in its order, with
only the clock times, the folder and the seconds of a duration free to differ.

usage: readme_sample_test.py BUILD_DIR SOURCE_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sim_demo import end_all, start_simulator  # noqa: E402

build, source = sys.argv[1], sys.argv[2]


def sample_lines():
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    start = text.index("What the headless monitor prints")
    block = text[start:].split("\n\n")[1]
    return [line[4:] for line in block.split("\n") if line.startswith("    ")]


def pattern(line, folder):
    escaped = re.escape(line).replace(re.escape("/home/me/.local/share/linovex/"), re.escape(folder))
    escaped = re.sub(r"^\d\d:\d\d:\d\d\\ ", r"\\d\\d:\\d\\d:\\d\\d ", escaped)
    # A busy machine may shift a frame by a second.
    escaped = re.sub(r"Dauer\\ \d\d:\d\d", r"Dauer \\d\\d:\\d\\d", escaped)
    return re.compile(escaped + "$")


def main():
    folder = tempfile.mkdtemp(prefix="linovex-readme.") + "/"
    processes = []
    try:
        with open(folder + "profile.ini", "w") as f:
            f.write("[Orbalink]\nZelLog=1\nZelTrace=0\nZelTime=0\n")
        processes.append(start_simulator(
            build, folder, ["--controllers", "2", "--scenario", os.path.join(source, "scenarios/demo.frames")]))
        env = dict(os.environ, HOME=folder, LINOVEX_PROFILE=folder + "profile.ini")
        out = open(folder + "monitor.out", "w")
        monitor = subprocess.Popen([os.path.join(build, "src/app/linovex"), "--headless", "--folder", folder],
                                   stdout=out, stderr=subprocess.STDOUT, env=env)
        processes.append(monitor)
        expected = sample_lines()
        patterns = [pattern(line, folder) for line in expected]
        end = time.monotonic() + 120
        while time.monotonic() < end:
            with open(folder + "monitor.out", encoding="utf-8") as f:
                lines = f.read().splitlines()
            # The sample's lines in order, others allowed between them.
            i = 0
            for line in lines:
                if i < len(patterns) and patterns[i].match(line):
                    i += 1
            if i == len(patterns):
                print("PASS: README's sample came out of a real run")
                return 0
            if monitor.poll() is not None:
                break
            time.sleep(0.2)
        print("FAIL: README's sample line %d did not come out: %r" % (i + 1, expected[i]))
        print("--- the run\n" + "\n".join(lines))
        return 1
    finally:
        end_all(processes)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
