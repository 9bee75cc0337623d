// The monitor's web view: the channel rows live over server-sent events, the status line, the
// premium-rate alarm, and the history's calls with the filters of linovex-report.
// Every text that comes from the server is set as text (textContent, createTextNode, attribute
// values), never parsed as markup: names and numbers come from the line and the phone book.
"use strict";

(function () {
  const TEXTS = {
    de: {
      colStatus: "Status", colMsn: "MSN", colRemote: "Gegenstelle", colName: "Name", colService: "Dienst",
      free: "frei", ringing: "klingelt", dialling: "ruft", connected: "belegt", waiting: "wartet",
      alarm: "Anruf entdeckt!",
      calls: "Anrufe", search: "Suche", direction: "Richtung", all: "alle", incoming: "kommend",
      outgoing: "gehend", missed: "verpasst", inMissed: "kommend, verpasst", answered: "kommend, angenommen",
      ownNumber: "Eigene Nummer", period: "Zeitraum", allTime: "gesamt", today: "heute", yesterday: "gestern",
      week: "diese Woche", month: "dieser Monat", year: "dieses Jahr",
      report: "Bericht (HTML)", perDay: "Anrufe pro Tag", start: "Beginn", own: "Eigene", duration: "Dauer",
      cause: "Ursache", noCalls: "Keine Anrufe", previous: "Zurück", next: "Weiter",
      pageOf: "{first}–{last} von {total}", dayTitle: "{day}: Anrufe {calls}, kommend {incoming} (verpasst {missed}), gehend {outgoing}",
      token: "Zugangsschlüssel (WebToken)", signIn: "Anmelden", wrongToken: "Der Schlüssel stimmt nicht.",
      live: "live", offline: "getrennt, verbinde neu …", loadFailed: "Laden fehlgeschlagen: {what}",
      alarmNumbers: "{own} > {remote}, {time}"
    },
    en: {
      colStatus: "Status", colMsn: "MSN", colRemote: "Remote party", colName: "Name", colService: "Service",
      free: "idle", ringing: "ringing", dialling: "calling", connected: "busy", waiting: "on hold",
      alarm: "Call detected!",
      calls: "Calls", search: "Search", direction: "Direction", all: "all", incoming: "incoming",
      outgoing: "outgoing", missed: "missed", inMissed: "incoming, missed", answered: "incoming, answered",
      ownNumber: "Own number", period: "Period", allTime: "all time", today: "today", yesterday: "yesterday",
      week: "this week", month: "this month", year: "this year",
      report: "Report (HTML)", perDay: "Calls per day", start: "Start", own: "Own", duration: "Duration",
      cause: "Cause", noCalls: "No calls", previous: "Previous", next: "Next",
      pageOf: "{first}–{last} of {total}", dayTitle: "{day}: calls {calls}, incoming {incoming} (missed {missed}), outgoing {outgoing}",
      token: "Access token (WebToken)", signIn: "Sign in", wrongToken: "The token is not right.",
      live: "live", offline: "disconnected, reconnecting …", loadFailed: "Loading failed: {what}",
      alarmNumbers: "{own} > {remote}, {time}"
    }
  };

  const PAGE_SIZE = 25;
  const SEARCH_DELAY_MS = 250;
  const RELOAD_DELAY_MS = 300;
  const RETRY_MS = 3000;
  const MOST_CHART_DAYS = 400;

  // German when the first language the browser prefers is German, English otherwise.
  function pickLanguage() {
    const preferred = (navigator.languages && navigator.languages[0]) || navigator.language || "";
    return preferred.toLowerCase().startsWith("de") ? "de" : "en";
  }

  const language = pickLanguage();
  const T = TEXTS[language];

  function fill(template, values) {
    return template.replace(/\{(\w+)\}/g, (all, key) => (key in values ? String(values[key]) : all));
  }

  function byId(id) {
    return document.getElementById(id);
  }

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  const SVG = "http://www.w3.org/2000/svg";

  function svgElement(tag, attributes) {
    const e = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes || {})) e.setAttribute(name, String(value));
    return e;
  }

  function translatePage() {
    document.documentElement.lang = language;
    for (const e of document.querySelectorAll("[data-text]")) {
      const text = T[e.dataset.text];
      if (text) e.textContent = text;
    }
  }

  // ---- Talking to the server ----

  class Unauthorized extends Error {}

  async function getJson(path) {
    const response = await fetch(path, { credentials: "same-origin", headers: { Accept: "application/json" } });
    if (response.status === 401) throw new Unauthorized();
    if (!response.ok) {
      let what = response.status + " " + response.statusText;
      try {
        const body = await response.json();
        if (body && typeof body.error === "string") what = body.error;
      } catch (ignored) { /* not JSON: the status says enough */ }
      throw new Error(what);
    }
    return response.json();
  }

  function text(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  // ---- Times and durations ----

  // The server's own wall-clock time, as the monitor's call log shows it; the browser's zone may differ.
  function dateTimeText(iso) {
    const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)/.exec(text(iso));
    if (!m) return text(iso);
    return language === "de" ? `${m[3]}.${m[2]}.${m[1]} ${m[4]}:${m[5]}:${m[6]}`
                             : `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}:${m[6]}`;
  }

  function dayText(key) {
    const m = /^(\d{4})-(\d\d)-(\d\d)$/.exec(text(key));
    if (!m) return text(key);
    return language === "de" ? `${m[3]}.${m[2]}.${m[1]}` : key;
  }

  function two(n) {
    return String(n).padStart(2, "0");
  }

  // Minutes:seconds as the channel list shows a running call (minutes not cut at 99).
  function runningText(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    return `${two(Math.floor(s / 60))}:${two(s % 60)}`;
  }

  // Hours:minutes:seconds as linovex-report shows a call's duration.
  function durationText(seconds) {
    const s = Math.max(0, Math.floor(Number(seconds) || 0));
    return `${Math.floor(s / 3600)}:${two(Math.floor(s / 60) % 60)}:${two(s % 60)}`;
  }

  // ---- The channel rows ----

  const rows = new Map();   // "controller/bChannel" -> {data, since, cells, tr}
  let rowsDrawn = false;

  function rowKey(row) {
    return `${row.controller}/${row.bChannel}`;
  }

  function directionMark(row) {
    return row.direction === "in" ? "<" : row.direction === "out" ? ">" : "";
  }

  // The status column as the window writes it: "< belegt (01:23)", "> wartet", "klingelt", "frei".
  function statusText(entry) {
    const row = entry.data;
    switch (row.state) {
      case "ringing": return T.ringing;
      case "dialling": return T.dialling;
      case "connected": {
        const elapsed = (performance.now() - entry.since) / 1000;
        return `${directionMark(row)} ${T.connected} (${runningText((Number(row.seconds) || 0) + elapsed)})`.trim();
      }
      case "waiting": return `${directionMark(row)} ${T.waiting}`.trim();
      default: return T.free;
    }
  }

  const STATES = ["free", "ringing", "dialling", "connected", "waiting"];

  function drawRow(entry) {
    const row = entry.data;
    const state = STATES.includes(row.state) ? row.state : "free";
    entry.tr.className = "state-" + state;
    entry.cells.status.textContent = statusText(entry);
    entry.cells.own.textContent = text(row.own);
    entry.cells.remote.textContent = text(row.remote);
    entry.cells.name.textContent = text(row.name) || text(row.place);
    entry.cells.name.className = !text(row.name) && text(row.place) ? "name place" : "name";
    entry.cells.service.textContent = text(row.service);
  }

  function newRowEntry(row) {
    const tr = element("tr");
    const cells = {
      no: element("td", "no"), status: element("td", "status"), own: element("td"),
      remote: element("td"), name: element("td", "name"), service: element("td", "service")
    };
    for (const cell of Object.values(cells)) tr.appendChild(cell);
    return { data: row, since: performance.now(), cells, tr };
  }

  function renumberRows() {
    let n = 1;
    for (const entry of rows.values()) entry.cells.no.textContent = String(n++);
  }

  function markRowsDrawn() {
    if (rowsDrawn) return;
    rowsDrawn = true;
    // The page-load figure: from the first byte to the first rows on the screen.
    requestAnimationFrame(() => performance.mark("linovex-rows-drawn"));
  }

  function setAllRows(list) {
    const body = byId("channel-rows");
    rows.clear();
    const fragment = document.createDocumentFragment();
    for (const row of Array.isArray(list) ? list : []) {
      const entry = newRowEntry(row);
      rows.set(rowKey(row), entry);
      drawRow(entry);
      fragment.appendChild(entry.tr);
    }
    body.replaceChildren(fragment);
    renumberRows();
    markRowsDrawn();
  }

  // A row the first picture did not have (a controller the registration found later): put in
  // its place, the window's order of controller, then B-channel.
  function addRow(row) {
    const entry = newRowEntry(row);
    drawRow(entry);
    const order = [...rows.values(), entry].sort((a, b) =>
      (Number(a.data.controller) - Number(b.data.controller)) || (Number(a.data.bChannel) - Number(b.data.bChannel)));
    rows.clear();
    for (const e of order) rows.set(rowKey(e.data), e);
    byId("channel-rows").replaceChildren(...order.map((e) => e.tr));
    renumberRows();
  }

  function setRow(row) {
    const key = rowKey(row);
    const entry = rows.get(key);
    if (!entry) {
      addRow(row);
      return;
    }
    entry.data = row;
    entry.since = performance.now();
    drawRow(entry);
  }

  function tickRunningRows() {
    for (const entry of rows.values()) {
      if (entry.data.state === "connected") entry.cells.status.textContent = statusText(entry);
    }
  }

  function setStatus(status) {
    byId("status").textContent = text(status);
  }

  function setAlarm(alarm) {
    const box = byId("alarm");
    if (!alarm) {
      box.hidden = true;
      byId("alarm-numbers").textContent = "";
      document.body.classList.remove("alarmed");
      document.title = "Linovex";
      return;
    }
    byId("alarm-numbers").textContent = fill(T.alarmNumbers, {
      own: text(alarm.own), remote: text(alarm.remote), time: dateTimeText(alarm.time)
    });
    box.hidden = false;
    document.body.classList.add("alarmed");
    // Seen in the tab's title too, while the page is behind another.
    document.title = T.alarm + " – Linovex";
  }

  function setChannels(picture) {
    setAllRows(picture.rows);
    setStatus(picture.status);
    setAlarm(picture.alarm);
  }

  async function refreshChannels() {
    try {
      setChannels(await getJson("api/channels"));
      clearFailure();
      return true;
    } catch (e) {
      handleFailure(e);
      return false;
    }
  }

  // ---- Live events ----

  let events = null;
  let retryTimer = 0;
  let channelsSeen = 0;

  function setLinkState(live) {
    const state = byId("link-state");
    state.textContent = live ? T.live : T.offline;
    state.classList.toggle("offline", !live);
  }

  function parse(data) {
    try {
      return JSON.parse(data);
    } catch (ignored) {
      return null;
    }
  }

  function openEvents() {
    if (events) return;
    channelsSeen = 0;
    events = new EventSource("api/events");
    events.addEventListener("open", () => setLinkState(true));
    events.addEventListener("channels", (e) => {
      const picture = parse(e.data);
      if (!picture) return;
      setChannels(picture);
      // After a reconnect the history may have grown while the page was cut off.
      if (channelsSeen++ > 0) scheduleReload();
    });
    events.addEventListener("row", (e) => {
      const row = parse(e.data);
      if (row) setRow(row);
    });
    events.addEventListener("status", (e) => {
      const s = parse(e.data);
      if (s) setStatus(s.status);
    });
    events.addEventListener("alarm", (e) => {
      const a = parse(e.data);
      if (a) setAlarm(a.alarm);
    });
    events.addEventListener("stored", () => scheduleReload());
    events.addEventListener("error", (e) => {
      setLinkState(false);
      // EventSource tries again by itself unless the server refused it (a 401, say): then
      // ask again after a while, which also brings the token field when one is needed.
      if (e.target.readyState === EventSource.CLOSED && e.target === events) {
        closeEvents();
        clearTimeout(retryTimer);
        retryTimer = setTimeout(start, RETRY_MS);
      }
    });
  }

  function closeEvents() {
    if (events) events.close();
    events = null;
  }

  // ---- The calls ----

  const selection = { text: "", direction: "", msn: "", period: "", offset: 0 };
  let total = 0;
  let callsRequest = 0;

  function filterQuery() {
    const q = new URLSearchParams();
    if (selection.period) q.set("period", selection.period);
    if (selection.msn) q.set("msn", selection.msn);
    if (selection.text) q.set("text", selection.text);
    if (selection.direction) q.set(selection.direction, "1");
    return q;
  }

  function callsQuery() {
    const q = filterQuery();
    q.set("offset", String(selection.offset));
    q.set("limit", String(PAGE_SIZE));
    return q;
  }

  function directionText(call) {
    if (call.direction !== "in") return T.outgoing;
    return call.result === "missed" ? T.inMissed : T.incoming;
  }

  function callRow(call) {
    const tr = element("tr");
    if (call.direction === "in" && call.result === "missed") tr.className = "missed";
    if (call.premium) tr.classList.add("premium");
    tr.append(
      element("td", "start", dateTimeText(call.start)),
      element("td", "direction", directionText(call)),
      element("td", "own", text(call.own)),
      element("td", "remote", text(call.remote)),
      element("td", "name", text(call.name) || text(call.place)),
      element("td", "n", durationText(call.seconds)),
      element("td", "cause", text(call.cause)));
    return tr;
  }

  function drawCalls(page) {
    const calls = Array.isArray(page.calls) ? page.calls : [];
    total = Number(page.total) || 0;
    const fragment = document.createDocumentFragment();
    for (const call of calls) fragment.appendChild(callRow(call));
    byId("call-rows").replaceChildren(fragment);
    byId("no-calls").hidden = calls.length > 0;
    const first = calls.length ? selection.offset + 1 : 0;
    byId("page-info").textContent = fill(T.pageOf, { first, last: selection.offset + calls.length, total });
    byId("previous").disabled = selection.offset <= 0;
    byId("next").disabled = selection.offset + calls.length >= total;
  }

  async function loadCalls() {
    const request = ++callsRequest;
    const page = await getJson("api/calls?" + callsQuery().toString());
    // An answer to an older selection that came late is dropped.
    if (request === callsRequest) drawCalls(page);
  }

  // ---- The chart ----

  function nextDay(key) {
    const [y, m, d] = key.split("-").map(Number);
    const date = new Date(Date.UTC(y, m - 1, d + 1));
    return date.toISOString().slice(0, 10);
  }

  // The days from the first to the last, those without calls as empty bars.
  function withEmptyDays(list) {
    const days = list.filter((r) => /^\d{4}-\d\d-\d\d$/.test(text(r.key))).sort((a, b) => (a.key < b.key ? -1 : 1));
    if (days.length < 2) return days;
    const all = [];
    let day = days[0].key;
    for (const row of days) {
      while (day < row.key) {
        if (all.length >= MOST_CHART_DAYS) return days;
        all.push({ key: day, calls: 0, incoming: 0, outgoing: 0, missed: 0 });
        day = nextDay(day);
      }
      all.push(row);
      day = nextDay(row.key);
    }
    return all;
  }

  function scaleTop(most) {
    for (const step of [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000]) {
      const top = Math.ceil(most / step) * step;
      if (top / step <= 5) return { top, step };
    }
    return { top: most, step: most };
  }

  function drawChart(summary) {
    const days = withEmptyDays(Array.isArray(summary.rows) ? summary.rows : []);
    const box = byId("chart");
    const left = 34, right = 8, topMargin = 8, plot = 160, bottom = 22;
    const slot = days.length ? Math.max(6, Math.min(36, Math.floor(720 / days.length))) : 36;
    const bar = Math.max(3, slot - Math.max(1, Math.floor(slot / 4)));
    const width = Math.max(left + days.length * slot + right, 240);
    const height = topMargin + plot + bottom;
    const base = topMargin + plot;
    const most = Math.max(1, ...days.map((d) => Number(d.calls) || 0));
    const { top, step } = scaleTop(most);
    const perCall = plot / top;
    const svg = svgElement("svg", {
      viewBox: `0 0 ${width} ${height}`, width, height, role: "img", "aria-label": T.perDay, class: "chart-svg"
    });
    for (let v = 0; v <= top; v += step) {
      const y = base - v * perCall;
      svg.appendChild(svgElement("line", { x1: left, y1: y, x2: width - right, y2: y, class: v ? "grid" : "axis" }));
      const label = svgElement("text", { x: left - 5, y: y + 4, class: "value" });
      label.textContent = String(v);
      svg.appendChild(label);
    }
    const labelEvery = Math.max(1, Math.ceil(28 / slot));
    days.forEach((d, i) => {
      const x = left + i * slot + (slot - bar) / 2;
      const group = svgElement("g", { class: "day" });
      const title = svgElement("title");
      const n = (key) => Number(d[key]) || 0;
      title.textContent = fill(T.dayTitle, {
        day: dayText(d.key), calls: n("calls"), incoming: n("incoming"), missed: n("missed"), outgoing: n("outgoing")
      });
      group.appendChild(title);
      let y = base;
      for (const [count, kind] of [[n("incoming") - n("missed"), "answered"], [n("missed"), "missed"],
                                   [n("outgoing"), "outgoing"]]) {
        if (count <= 0) continue;
        const h = count * perCall;
        y -= h;
        group.appendChild(svgElement("rect", { x, y, width: bar, height: h, class: kind }));
      }
      svg.appendChild(group);
      if (i % labelEvery === 0) {
        const label = svgElement("text", { x: left + i * slot + slot / 2, y: base + 15, class: "day-label" });
        label.textContent = String(Number(text(d.key).slice(8, 10)) || text(d.key));
        svg.appendChild(label);
      }
    });
    if (!days.length) {
      const empty = svgElement("text", { x: width / 2, y: base - plot / 2, class: "empty" });
      empty.textContent = T.noCalls;
      svg.appendChild(empty);
    }
    box.replaceChildren(svg);
  }

  async function loadChart() {
    const q = filterQuery();
    q.set("by", "day");
    drawChart(await getJson("api/summary?" + q.toString()));
  }

  // The own numbers the history knows, for the filter's choice.
  async function loadOwnNumbers() {
    const summary = await getJson("api/summary?by=msn");
    const select = byId("msn");
    const keep = select.value;
    const options = [select.options[0]];
    for (const row of Array.isArray(summary.rows) ? summary.rows : []) {
      const key = text(row.key);
      if (!key) continue;
      const option = element("option", null, key);
      option.value = key;
      options.push(option);
    }
    select.replaceChildren(...options);
    select.value = options.some((o) => o.value === keep) ? keep : "";
  }

  function updateReportLink() {
    const q = filterQuery().toString();
    byId("report-link").href = "report.html" + (q ? "?" + q : "");
  }

  async function reloadHistory() {
    updateReportLink();
    try {
      await Promise.all([loadCalls(), loadChart()]);
    } catch (e) {
      handleFailure(e);
    }
  }

  let reloadTimer = 0;

  function scheduleReload() {
    clearTimeout(reloadTimer);
    reloadTimer = setTimeout(() => {
      reloadHistory();
      loadOwnNumbers().catch(handleFailure);
    }, RELOAD_DELAY_MS);
  }

  function bindFilters() {
    let searchTimer = 0;
    byId("filters").addEventListener("submit", (e) => e.preventDefault());
    byId("search").addEventListener("input", () => {
      clearTimeout(searchTimer);
      searchTimer = setTimeout(() => {
        selection.text = byId("search").value.trim();
        selection.offset = 0;
        reloadHistory();
      }, SEARCH_DELAY_MS);
    });
    for (const id of ["direction", "msn", "period"]) {
      byId(id).addEventListener("change", () => {
        selection[id] = byId(id).value;
        selection.offset = 0;
        reloadHistory();
      });
    }
    byId("previous").addEventListener("click", () => {
      selection.offset = Math.max(0, selection.offset - PAGE_SIZE);
      loadCalls().catch(handleFailure);
    });
    byId("next").addEventListener("click", () => {
      if (selection.offset + PAGE_SIZE >= total) return;
      selection.offset += PAGE_SIZE;
      loadCalls().catch(handleFailure);
    });
  }

  // ---- Signing in ----

  function showLogin(message) {
    closeEvents();
    byId("login").hidden = false;
    byId("content").hidden = true;
    byId("login-error").textContent = message || "";
    byId("token").focus();
  }

  function bindLogin() {
    byId("login").addEventListener("submit", async (e) => {
      e.preventDefault();
      const token = byId("token").value.trim();
      if (!token) return;
      try {
        // The token goes in the header, never in the address; the answer sets an HTTP-only cookie.
        const response = await fetch("api/login", {
          method: "POST", credentials: "same-origin", headers: { Authorization: "Bearer " + token }
        });
        if (!response.ok) {
          showLogin(T.wrongToken);
          return;
        }
      } catch (failure) {
        showLogin(fill(T.loadFailed, { what: failure.message }));
        return;
      }
      byId("token").value = "";
      byId("login").hidden = true;
      byId("content").hidden = false;
      start();
    });
  }

  function handleFailure(e) {
    if (e instanceof Unauthorized) {
      showLogin("");
      return;
    }
    const problem = byId("problem");
    problem.textContent = fill(T.loadFailed, { what: e && e.message ? e.message : String(e) });
    problem.hidden = false;
  }

  function clearFailure() {
    byId("problem").hidden = true;
  }

  // ---- Start ----

  async function start() {
    clearTimeout(retryTimer);
    if (!(await refreshChannels())) {
      if (byId("login").hidden) retryTimer = setTimeout(start, RETRY_MS);
      return;
    }
    openEvents();
    reloadHistory();
    loadOwnNumbers().catch(handleFailure);
  }

  translatePage();
  bindFilters();
  bindLogin();
  setInterval(tickRunningRows, 1000);
  start();
})();
