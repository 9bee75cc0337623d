#!/usr/bin/env bash
# Installs what is needed, builds, and runs the monitor against the built-in line simulator
# playing the demo scenario on two controllers: the desktop window when a display is present
# (and the desktop was built), else the headless monitor. Closing the window or Ctrl-C ends both.
# Set LINOVEX_DEMO_SECONDS to end the demo by itself after that many seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release linovex linovex-linesim linovex-decode

demo=$(mktemp -d "${TMPDIR:-/tmp}/linovex-demo.XXXXXX")
# The demo writes the call log and the trace, and never touches this machine's clock.
printf '[Orbalink]\nZelLog=1\nZelTrace=1\nZelTime=0\n' > "$demo/profile.ini"

build/tools/linesim/linovex-linesim --controllers 2 --scenario scenarios/demo.frames --loop \
  --write-rc "$demo" > "$demo/linesim.out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  [ -s "$demo/.capi20rc" ] && break
  sleep 0.1
done

cp build/src/app/*.wav "$demo/" 2>/dev/null || true
if [ -n "${DISPLAY:-}" ] && ldd build/src/app/linovex | grep libQt6Widgets > /dev/null; then
  echo "Linovex (desktop) on a simulated line; call log and trace in $demo"
  monitor=(build/src/app/linovex --folder "$demo")
else
  echo "Linovex (headless) on a simulated line; call log and trace in $demo"
  monitor=(build/src/app/linovex --headless --folder "$demo")
fi
if [ -n "${LINOVEX_DEMO_SECONDS:-}" ]; then
  HOME="$demo" LINOVEX_PROFILE="$demo/profile.ini" timeout -s INT "$LINOVEX_DEMO_SECONDS" "${monitor[@]}" || true
else
  HOME="$demo" LINOVEX_PROFILE="$demo/profile.ini" "${monitor[@]}" || true
fi
echo "Call log ($demo/LINOVEX.TXT):"
cat "$demo/LINOVEX.TXT" 2>/dev/null || true
