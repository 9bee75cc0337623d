#!/usr/bin/env bash
# Makes docs/report-html.png: the demo played on the simulated line into the headless monitor,
# two weeks of earlier calls imported from a call log beside it, linovex-report --format html
# of the lot, and headless Chromium's picture of the page.
#   bash scripts/report_screenshot.sh [BUILD_DIR] [LOCALE]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
locale="${2:-de_DE.UTF-8}"
work=$(mktemp -d "${TMPDIR:-/tmp}/linovex-shot.XXXXXX")
printf '[Orbalink]\nZelLog=1\nZelTrace=0\nZelTime=0\nZelSound=0\n' > "$work/profile.ini"

"$build/tools/linesim/linovex-linesim" --controllers 2 --speed 20 --scenario scenarios/demo.frames --loop \
  --write-rc "$work" > "$work/linesim.out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  [ -s "$work/.capi20rc" ] && break
  sleep 0.1
done
# Two rounds of the demo, twenty times as fast.
mkdir -p "$work/prog"
HOME="$work" LINOVEX_PROFILE="$work/profile.ini" timeout -s INT 20 \
  "$build/src/app/linovex" --headless --quiet --folder "$work/prog" > "$work/monitor.out" 2>&1 || true

# A few calls a day over the two weeks before, as the call log has them.
python3 - "$work/earlier.txt" <<'EOF'
import datetime, random, sys
random.seed(7)
today = datetime.date.today()
names = ["Anna Schmidt", "Praxis Dr. Weber", "", "Stadtwerke", "", "Müller, Hans"]
with open(sys.argv[1], "w", encoding="cp1252", newline="") as out:
    for back in range(14, 0, -1):
        day = today - datetime.timedelta(days=back)
        if day.weekday() == 6:
            continue
        for n in range(random.randint(2, 9)):
            t = datetime.time(8 + n, random.randint(0, 59), random.randint(0, 59))
            incoming = random.random() < 0.65
            seconds = 0 if incoming and random.random() < 0.3 else random.randint(20, 900)
            remote = "030%07d" % random.randint(0, 9999999)
            name = random.choice(names)
            line = "%s,%s,%02d:%02d,16,%s,%s,%s" % (day.strftime("%d.%m.%Y"), t.strftime("%H:%M:%S"), seconds // 60,
                                                  seconds % 60, "<" if incoming else ">",
                                                  random.choice(["1-4711", "2-4712"]), remote)
            out.write(line + ("," + name if name else "") + "\r\n")
EOF
"$build/tools/report/linovex-report" --db "$work/prog/LINOVEX.sqlite" --import "$work/earlier.txt" > /dev/null
LC_ALL="$locale" "$build/tools/report/linovex-report" --db "$work/prog/LINOVEX.sqlite" --format html > "$work/report.html"

sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(--no-sandbox); fi
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$work/chromium" "${sandbox[@]}" --hide-scrollbars \
  --screenshot="$PWD/docs/report-html.png" --window-size=1200,900 "file://$work/report.html" 2>/dev/null
echo "docs/report-html.png from $work/report.html"
