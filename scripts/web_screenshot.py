#!/usr/bin/python3
"""Makes docs/web-view.png (a desktop's width) and docs/web-view-phone.png (a phone's, 390 px):
two weeks of earlier calls imported into the history, the demo played on the simulated line into
`linovex --headless --web`, and headless Chromium's picture of the page at a moment when one
call is connected and another rings.

usage: scripts/web_screenshot.py [BUILD_DIR]
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(SOURCE, "tests", "web_page"))
from cdp import Chromium  # noqa: E402
from web_monitor import end_all, start_demo_monitor  # noqa: E402

CONTACTS = "Name,Number\nPraxis Dr. Weber,0301234567\nStadtwerke,06912345678\nAnna Schmidt,04021987654\n"

# One call connected for a few seconds, another ringing.
TWO_IN_USE = ("(() => { const rows = [...document.querySelectorAll('#channel-rows tr')]; "
              "return rows.some(tr => tr.className === 'state-connected' && !/\\(00:0[0-2]\\)/.test(tr.textContent)) && "
              "rows.some(tr => tr.className === 'state-ringing'); })()")


def earlier_calls(path):
    """A few calls a day over the two weeks before, as a call log has them."""
    random.seed(7)
    today = datetime.date.today()
    names = ["Anna Schmidt", "Praxis Dr. Weber", "", "Stadtwerke", "", "Müller, Hans"]
    with open(path, "w", encoding="cp1252", newline="") as out:
        for back in range(14, 0, -1):
            day = today - datetime.timedelta(days=back)
            if day.weekday() == 6:
                continue
            for n in range(random.randint(2, 9)):
                t = datetime.time(8 + n, random.randint(0, 59), random.randint(0, 59))
                incoming = random.random() < 0.65
                seconds = 0 if incoming and random.random() < 0.3 else random.randint(20, 900)
                line = "%s,%s,%02d:%02d,16,%s,%s,%s" % (
                    day.strftime("%d.%m.%Y"), t.strftime("%H:%M:%S"), seconds // 60, seconds % 60,
                    "<" if incoming else ">", random.choice(["1-4711", "2-5551"]), "030%07d" % random.randint(0, 9999999))
                name = random.choice(names)
                out.write(line + ("," + name if name else "") + "\r\n")


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    folder = tempfile.mkdtemp(prefix="linovex-web-shot.") + "/"
    processes = []
    page = None
    try:
        earlier_calls(folder + "earlier.txt")
        subprocess.run([os.path.join(build, "tools/report/linovex-report"), "--db", folder + "LINOVEX.sqlite",
                        "--import", folder + "earlier.txt"], check=True, stdout=subprocess.DEVNULL)
        with open(folder + "contacts.csv", "w", encoding="utf-8") as f:
            f.write(CONTACTS)
        url, _ = start_demo_monitor(build, SOURCE, folder, ["--speed", "2", "--loop"],
                                    "Contacts=" + folder + "contacts.csv\n", processes)
        if url is None:
            print("the monitor did not serve its page", file=sys.stderr)
            return 1
        page = Chromium(folder + "chromium")
        page.open_page("de-DE,de")
        page.navigate(url)
        # The demo's first round brings its calls into the list; the picture from the second.
        page.wait_for("[...document.querySelectorAll('#call-rows td.remote')].some(td => "
                      "td.textContent === '04021987654')", 180, "the demo's calls in the list")
        page.wait_for("!(" + TWO_IN_USE + ")", 120, "a quiet moment")
        page.wait_for(TWO_IN_USE, 180, "a call connected, another ringing")
        page.screenshot(os.path.join(SOURCE, "docs", "web-view.png"), 1100, 1000)
        page.screenshot(os.path.join(SOURCE, "docs", "web-view-phone.png"), 390, 1100, True)
        print("docs/web-view.png, docs/web-view-phone.png")
        return 0
    finally:
        if page is not None:
            page.close()
        end_all(processes)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
