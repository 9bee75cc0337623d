#!/usr/bin/python3
"""The web view's page load in Debian's headless Chromium: from the first byte of the page's
answer (Navigation Timing's responseStart) to the first channel rows on the screen (the mark
"linovex-rows-drawn" the page sets in the frame that draws them), over N fresh loads with the
browser's cache off, while the simulator plays the demo in a loop into `linovex --headless --web`.
One load first to warm the monitor and the browser, not counted.

usage: bench/web_page_load.py [BUILD_DIR] [N]     (defaults: build, 30)
"""
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "web_page"))
from cdp import Chromium  # noqa: E402
from web_monitor import end_all, start_demo_monitor  # noqa: E402

MEASURE = r"""
(async () => {
  while (!performance.getEntriesByName("linovex-rows-drawn").length)
    await new Promise((resolve) => setTimeout(resolve, 5));
  const navigation = performance.getEntriesByType("navigation")[0];
  const drawn = performance.getEntriesByName("linovex-rows-drawn")[0].startTime;
  return { toRows: drawn - navigation.responseStart, firstByte: navigation.responseStart - navigation.requestStart,
           rows: document.querySelectorAll("#channel-rows tr").length };
})()
"""


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    folder = tempfile.mkdtemp(prefix="linovex-web-bench.") + "/"
    processes = []
    page = None
    try:
        url, _ = start_demo_monitor(build, SOURCE, folder, ["--loop"], "", processes)
        if url is None:
            print("the monitor did not serve its page", file=sys.stderr)
            return 1
        page = Chromium(folder + "chromium")
        page.open_page("de-DE,de")
        page.send("Network.setCacheDisabled", {"cacheDisabled": True})
        figures = []
        for n in range(loads + 1):
            page.navigate(url)
            result = page.evaluate(MEASURE)
            if result["rows"] != 4:
                print("load %d drew %d rows" % (n, result["rows"]), file=sys.stderr)
                return 1
            if n > 0:
                figures.append(result)
        to_rows = sorted(f["toRows"] for f in figures)
        first_byte = sorted(f["firstByte"] for f in figures)
        print("loads: %d" % loads)
        print("first byte to rows drawn: median %.1f ms, 90th percentile %.1f ms, min %.1f ms, max %.1f ms" % (
            statistics.median(to_rows), to_rows[int(0.9 * (len(to_rows) - 1))], to_rows[0], to_rows[-1]))
        print("request to first byte: median %.1f ms" % statistics.median(first_byte))
        problems = page.problems()
        if problems:
            print("the page reported: " + "; ".join(problems), file=sys.stderr)
            return 1
        return 0
    finally:
        if page is not None:
            page.close()
        end_all(processes)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
