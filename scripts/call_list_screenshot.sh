#!/usr/bin/env bash
# Makes docs/call-list.png and docs/call-list-chart.png: the demo played on the simulated line
# into the headless monitor, two weeks of earlier calls imported from a call log beside it,
# then the desktop monitor on that history under openbox with its call list opened by the keys
# of the Datei menu, and the window's picture of the list and of the chart tab.
#   bash tests/desktop/with_xvfb.sh bash scripts/call_list_screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work=$(mktemp -d "${TMPDIR:-/tmp}/linovex-shot.XXXXXX")
mkdir -m 700 "$work/rt"
export XDG_RUNTIME_DIR="$work/rt" HOME="$work" XDG_CONFIG_HOME="$work/cfg" LINOVEX_PROFILE="$work/profile.ini"
printf '[Orbalink]\nZelLog=1\nZelTrace=0\nZelTime=0\nZelSound=0\n' > "$work/profile.ini"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/linesim/linovex-linesim" --controllers 2 --speed 20 --scenario scenarios/demo.frames --loop \
  --write-rc "$work" > "$work/linesim.out" 2>&1 & pids+=($!)
for _ in $(seq 1 50); do [ -s "$work/.capi20rc" ] && break; sleep 0.1; done
# Two rounds of the demo, twenty times as fast.
mkdir -p "$work/prog"
timeout -s INT 20 "$build/src/app/linovex" --headless --quiet --folder "$work/prog" > "$work/monitor.out" 2>&1 || true

# A few calls a day over the two weeks before, as the call log has them.
python3 - "$work/earlier.txt" <<'PY'
import datetime, random, sys
random.seed(7)
today = datetime.date.today()
names = ["Anna Schmidt", "Praxis Dr. Weber", "", "Stadtwerke", "", "Müller, Hans"]
callers = ["030%07d" % random.randint(0, 9999999) for _ in range(8)]
with open(sys.argv[1], "w", encoding="cp1252", newline="") as out:
    for back in range(14, 0, -1):
        day = today - datetime.timedelta(days=back)
        if day.weekday() == 6:
            continue
        for n in range(random.randint(2, 9)):
            t = datetime.time(8 + n, random.randint(0, 59), random.randint(0, 59))
            incoming = random.random() < 0.65
            seconds = 0 if incoming and random.random() < 0.3 else random.randint(20, 900)
            caller = random.randrange(len(callers))
            name = names[caller % len(names)]
            line = "%s,%s,%02d:%02d,16,%s,%s,%s" % (day.strftime("%d.%m.%Y"), t.strftime("%H:%M:%S"), seconds // 60,
                                                  seconds % 60, "<" if incoming else ">",
                                                  random.choice(["1-4711", "2-4712"]), callers[caller])
            out.write(line + ("," + name if name else "") + "\r\n")
PY
"$build/tools/report/linovex-report" --db "$work/prog/LINOVEX.sqlite" --import "$work/earlier.txt" > /dev/null
kill "${pids[0]}" 2>/dev/null || true

openbox --sm-disable > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
rm -f "$work/.capi20rc"
"$build/tools/linesim/linovex-linesim" --controllers 2 --scenario scenarios/idle_line.frames --write-rc "$work" \
  > "$work/idle.out" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$work/.capi20rc" ] && break; sleep 0.1; done
"$build/src/app/linovex" --folder "$work/prog/" > "$work/desktop.out" 2>&1 & pids+=($!)
frame=
for _ in $(seq 300); do
  frame=$(xdotool search --onlyvisible --name '^Linovex V1\.35$' 2>/dev/null | head -1) && [ -n "$frame" ] && break
  sleep 0.1
done
[ -n "$frame" ] || { echo "the monitor's frame did not show" >&2; cat "$work/desktop.out" >&2; exit 1; }
xdotool windowactivate --sync "$frame" key --clearmodifiers alt+d Return
list=
for _ in $(seq 300); do
  list=$(xdotool search --onlyvisible --name '^Anrufliste$' 2>/dev/null | head -1) && [ -n "$list" ] && break
  sleep 0.1
done
[ -n "$list" ] || { echo "the call list did not open" >&2; cat "$work/desktop.out" >&2; exit 1; }
xdotool windowmove --sync "$list" 0 0
sleep 1  # the rows read and painted
import -window "$list" docs/call-list.png
xdotool windowactivate --sync "$list" key --clearmodifiers alt+d
sleep 1  # the chart counted and drawn
import -window "$list" docs/call-list-chart.png
echo "docs/call-list.png and docs/call-list-chart.png"
