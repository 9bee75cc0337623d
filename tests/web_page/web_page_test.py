#!/usr/bin/python3
"""The web view in a real browser: Debian's headless Chromium, driven over the DevTools protocol,
opens the page of `linovex --headless --web` while the simulator plays the demo on two
controllers, with earlier calls in the history. The rows must change live, the demo's missed call
must come into the list, the chart must get its bars, the search, the filters and the pages must
select what they say, and a contact whose name is markup must be shown as that text, in the
rows and in the list, without an element or a script of it coming to life; the page must report
no error (a refusal under its Content-Security-Policy included). Then the page in English, and a
monitor with a token and a premium-rate call: signing in, the alarm shown and gone.

usage: web_page_test.py BUILD_DIR SOURCE_DIR
"""
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)
from cdp import CdpError, Chromium  # noqa: E402
from web_monitor import end_all, start_demo_monitor  # noqa: E402

build, source = sys.argv[1], sys.argv[2]

# The demo's call that nobody answers; its caller is named by markup that would set xss if it ran.
MISSED_NUMBER = "04021987654"
MARKUP_NAME = "<img src=x onerror=xss=1><script>xss=2</script>"
MISSED_ROW = ("[...document.querySelectorAll('#call-rows tr.missed')].find(tr => "
              "tr.querySelector('td.remote').textContent === %s)" % json.dumps(MISSED_NUMBER))
EARLIER = 30  # calls imported before the start
DEMO_CALLS = 6  # calls the demo's round brings into the history
DEMO_INCOMING = 4  # of them incoming (the earlier calls are all outgoing)
DEMO_MSN, DEMO_MSN_CALLS = "5550", 2  # an own number of the demo and its calls
SPEED = "4"  # the demo's 170 s in about 43 s
TOKEN = "open-sesame-4711"
DEADLINE = 120  # seconds for each thing awaited; generous for a busy two-core machine

# Records every picture of the rows (state class and text of each) the page draws from now on,
# every name a row showed and whether an element of markup ever came into them: what the test
# asks about afterwards, however short it lasted.
WATCH_ROWS = r"""
(() => {
  window.seenRows = [];
  window.seenNames = new Set();
  window.markupInRows = false;
  const body = document.getElementById("channel-rows");
  const take = () => {
    if (body.querySelector("img, script")) window.markupInRows = true;
    const picture = [...body.rows].map((tr) => ({
      state: tr.className, status: tr.cells[1].textContent, name: tr.cells[4].textContent }));
    for (const r of picture) if (r.name) window.seenNames.add(r.name);
    const key = JSON.stringify(picture);
    if (!window.seenRows.length || JSON.stringify(window.seenRows[window.seenRows.length - 1]) !== key)
      window.seenRows.push(picture);
  };
  take();
  new MutationObserver(take).observe(body, { subtree: true, childList: true, attributes: true,
                                             characterData: true });
  return true;
})()
"""

# Some row went from free to ringing, dialling or connected and back to free, after the page was up.
ROW_WENT_AND_CAME_BACK = r"""
(() => {
  const seen = window.seenRows;
  for (let row = 0; row < (seen[0] || []).length; ++row) {
    let busy = false;
    for (const picture of seen) {
      const state = picture[row] ? picture[row].state : "";
      if (state !== "state-free" && state !== "") busy = true;
      else if (busy && state === "state-free") return true;
    }
  }
  return false;
})()
"""

# A connected row whose running duration moved on (the page counts it between events).
DURATION_TICKED = r"""
(() => {
  const durations = new Set();
  for (const picture of window.seenRows)
    for (const r of picture) if (r.state === "state-connected") durations.add(r.status);
  return durations.size >= 2;
})()
"""


def js_string(text):
    return json.dumps(text)


class Run:
    def __init__(self):
        self.failures = []

    def check(self, what, condition, detail=""):
        print(("PASS: " if condition else "FAIL: ") + what + ("" if condition else " " + detail))
        if not condition:
            self.failures.append(what)

    def await_(self, page, what, expression):
        try:
            page.wait_for(expression, DEADLINE, what)
            self.check(what, True)
            return True
        except CdpError as e:
            self.check(what, False, str(e))
            return False


def earlier_calls(folder):
    """EARLIER answered outgoing calls on the days before today, imported into the history as a
    call log has them: more than a page, and no missed call among them."""
    with open(folder + "earlier.txt", "w", newline="") as f:
        for n in range(EARLIER):
            day = datetime.date.today() - datetime.timedelta(days=2 + n % 10)
            f.write("%s,%02d:%02d:00,01:%02d,16,>,1-4711,0891%06d\r\n" % (day.strftime("%d.%m.%Y"), 8 + n % 10,
                                                                          n, n, n))
    subprocess.run([os.path.join(build, "tools/report/linovex-report"), "--db", folder + "LINOVEX.sqlite",
                    "--import", folder + "earlier.txt"], check=True, stdout=subprocess.DEVNULL)


def set_control(id_, value, event):
    return ("(() => { const e = document.getElementById(%s); e.value = %s; "
            "e.dispatchEvent(new Event(%s)); return true; })()" % (js_string(id_), js_string(value), js_string(event)))


# Every row of the calls list, as [remote, direction, start, own], once the list has settled on rows that
# all satisfy the condition (a JavaScript function of such a row).
ROWS_ALL = ("(() => { const rows = [...document.querySelectorAll('#call-rows tr')].map(tr => "
            "[tr.querySelector('td.remote').textContent, tr.querySelector('td.direction').textContent, "
            "tr.querySelector('td.start').textContent, tr.querySelector('td.own').textContent]); return rows.length > 0 && rows.every(%s); })()")


def filters_and_pages(run, page):
    """What the page asks the history for: as typed, by direction, own number and period, page by
    page. Each
    step waits for the list to settle on the number of calls that selection has, so rows left from
    the step before never pass for the answer."""
    every = EARLIER + DEMO_CALLS

    def settles(what, condition, total):
        shown = min(total, 25)
        return run.await_(page, what, "document.getElementById('page-info').textContent === %s && (%s)" % (
            js_string("1–%d von %d" % (shown, total)), ROWS_ALL % condition))

    prefix = MISSED_NUMBER[:6]
    page.evaluate(set_control("search", prefix, "input"))
    settles("the search as typed keeps the call whose number has it", "r => r[0].includes(%s)" % js_string(prefix), 1)
    run.check("the report's link carries the search",
              page.evaluate("document.getElementById('report-link').getAttribute('href')")
              == "report.html?text=" + prefix)
    page.evaluate(set_control("search", "", "input"))
    settles("every call again without the search", "r => true", every)
    page.evaluate(set_control("direction", "in", "change"))
    settles("the incoming ones", "r => r[1].startsWith('kommend')", DEMO_INCOMING)
    page.evaluate(set_control("direction", "", "change"))
    settles("every call again in both directions", "r => true", every)
    run.await_(page, "the own numbers of the history to choose from",
               "[...document.getElementById('msn').options].some(o => o.value === %s)" % js_string(DEMO_MSN))
    page.evaluate(set_control("msn", DEMO_MSN, "change"))
    settles("the calls of one own number", "r => r[3] === %s" % js_string(DEMO_MSN), DEMO_MSN_CALLS)
    page.evaluate(set_control("msn", "", "change"))
    settles("every call again for every own number", "r => true", every)
    today = page.evaluate("(%s).querySelector('td.start').textContent.slice(0, 10)" % MISSED_ROW)
    page.evaluate(set_control("period", "today", "change"))
    settles("today's", "r => r[2].startsWith(%s)" % js_string(today), DEMO_CALLS)
    page.evaluate(set_control("period", "", "change"))
    settles("every call again, more than a page", "r => true", every)
    page.evaluate("document.getElementById('next').click(), true")
    run.await_(page, "the next page",
               "document.getElementById('page-info').textContent === '26–%d von %d' && "
               "document.querySelectorAll('#call-rows tr').length === %d && document.getElementById('next').disabled"
               % (every, every, every - 25))


def demo_run(run, folder):
    """The demo with a contact named by markup: live rows, the missed call, the chart, the filters,
    the texts."""
    processes = []
    page = None
    try:
        earlier_calls(folder)
        with open(folder + "contacts.csv", "w", encoding="utf-8") as f:
            f.write("Name,Number\n" + MARKUP_NAME + "," + MISSED_NUMBER + "\nAnna Schmidt,0301234567\n")
        url, _ = start_demo_monitor(build, source, folder, ["--speed", SPEED],
                                    "Contacts=" + folder + "contacts.csv\n", processes)
        if url is None:
            run.check("the monitor serves the page", False)
            return
        page = Chromium(folder + "chromium")
        page.open_page("de-DE,de")
        page.navigate(url)
        run.await_(page, "the rows of both controllers are drawn",
                   "document.querySelectorAll('#channel-rows tr').length === 4")
        page.evaluate(WATCH_ROWS)

        run.await_(page, "a row goes ringing or connected and back to free, live", ROW_WENT_AND_CAME_BACK)
        run.await_(page, "a connected row's running duration counts on", DURATION_TICKED)
        run.await_(page, "the markup name is shown in a row as its text",
                   "window.seenNames.has(%s)" % js_string(MARKUP_NAME))
        if run.await_(page, "the missed call comes into the list", "!!" + MISSED_ROW):
            run.check("the missed call's name is the markup as text",
                      page.evaluate(MISSED_ROW + ".querySelector('td.name').textContent") == MARKUP_NAME)
        # The earlier calls have no missed one: a missed part is the live call's.
        run.await_(page, "the chart has bars, the missed call's among them",
                   "document.querySelectorAll('#chart g.day rect').length > 0 && "
                   "document.querySelectorAll('#chart rect.missed').length > 0")
        run.await_(page, "the demo's calls are all in the list",
                   "document.getElementById('page-info').textContent.endsWith(' %d')" % (EARLIER + DEMO_CALLS))
        filters_and_pages(run, page)
        run.check("no element or script of the markup came to life",
                  page.evaluate("document.querySelectorAll('img').length === 0 && document.scripts.length === 1 "
                                "&& !window.markupInRows && typeof window.xss === 'undefined'"),
                  page.evaluate("JSON.stringify([document.querySelectorAll('img').length, document.scripts.length, "
                                "window.markupInRows, typeof window.xss])"))
        run.check("the page is German for a German browser",
                  page.evaluate("document.querySelector('#channels th:nth-child(4)').textContent") == "Gegenstelle")
        problems = page.problems()
        run.check("the page reported no error", not problems, "\n  ".join([""] + problems))

        page.send("Emulation.setUserAgentOverride", {"userAgent": page.evaluate("navigator.userAgent"),
                                                     "acceptLanguage": "en-GB,en"})
        page.navigate(url)
        run.await_(page, "the page is English for another browser",
                   "document.querySelector('#channels th:nth-child(4)').textContent === 'Remote party' && "
                   "document.querySelectorAll('#channel-rows tr').length === 4")
        problems = page.problems()
        run.check("the page reported no error in English either", not problems, "\n  ".join([""] + problems))
    finally:
        end_run(run, page, processes, folder)


def token_and_alarm_run(run, folder):
    """A monitor with a WebToken and a premium-rate call: the page asks for the token, refuses a
    wrong one, signs in with the right one (the token never in the address, the cookie out of the
    script's reach), and shows the alarm while it is pending, no longer once the monitor is reset."""
    processes = []
    page = None
    try:
        url, monitor = start_demo_monitor(build, source, folder, ["--speed", "10"], "WebToken=" + TOKEN + "\n",
                                          processes, scenario="premium_cbc.frames")
        if url is None:
            run.check("the monitor with a token serves the page", False)
            return
        page = Chromium(folder + "chromium")
        page.open_page("en-GB,en")
        page.navigate(url)
        run.await_(page, "the page asks for the token", "!document.getElementById('login').hidden && "
                   "document.querySelectorAll('#channel-rows tr').length === 0")
        sign_in = ("(() => { document.getElementById('token').value = %s; "
                   "document.getElementById('login').requestSubmit(); return true; })()")
        page.evaluate(sign_in % js_string("not" + TOKEN))
        run.await_(page, "a wrong token is refused", "document.getElementById('login-error').textContent !== ''")
        page.evaluate(sign_in % js_string(TOKEN))
        run.await_(page, "the right token signs in and the rows are drawn",
                   "document.getElementById('login').hidden && "
                   "document.querySelectorAll('#channel-rows tr').length === 4")
        run.check("the token is not in the address, the session cookie not in the script's reach",
                  page.evaluate("!location.href.includes(%s) && !document.cookie.includes('linovex_session')"
                                % js_string(TOKEN)))
        run.await_(page, "the premium-rate alarm is shown with the number dialled",
                   "!document.getElementById('alarm').hidden && "
                   "document.getElementById('alarm-numbers').textContent.includes('0190')")
        monitor.send_signal(signal.SIGHUP)
        run.await_(page, "the alarm goes once the monitor is reset", "document.getElementById('alarm').hidden")
        # The refused requests before signing in are the browser's own notes of the 401s.
        problems = [p for p in page.problems() if not ("(network)" in p and "status of 401" in p)]
        run.check("the page reported no other error", not problems, "\n  ".join([""] + problems))
    finally:
        end_run(run, page, processes, folder)


def end_run(run, page, processes, folder):
    if run.failures and page is not None:
        try:
            print("--- the page's text\n" + str(page.evaluate("document.body.innerText")))
        except CdpError:
            pass
    if page is not None:
        page.close()
    end_all(processes)
    if run.failures:
        try:
            with open(folder + "monitor.out", encoding="utf-8", errors="replace") as f:
                print("--- the monitor\n" + f.read()[-4000:])
        except OSError:
            pass
    shutil.rmtree(folder, ignore_errors=True)


def main():
    run = Run()
    demo_run(run, tempfile.mkdtemp(prefix="linovex-web-page.") + "/")
    token_and_alarm_run(run, tempfile.mkdtemp(prefix="linovex-web-token.") + "/")
    return 0 if not run.failures else 1


if __name__ == "__main__":
    sys.exit(main())
