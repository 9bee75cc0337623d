#!/usr/bin/env bash
# Figures of the desktop monitor under Xvfb with openbox, against the line simulator:
#   - start of linovex to its frame mapped, without a tray host (median of 10 starts; polled
#     every 10 ms),
#   - with trayer as the tray host: start to the tray icon embedded (median of 10), then
#     resident memory (VmHWM) and CPU over 60 s of idle running in the tray, with the periodic
#     checks watching NetworkManager (a stand-in on a private bus as the system bus) and the
#     X windows of other programs.
# Usage (from the top of the tree, after building linovex and linovex-linesim into build/):
#   xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash bench/desktop_figures.sh [IDLE_SECONDS]
set -euo pipefail
build=${BUILD:-build}
idle=${1:-60}
T=$(mktemp -d "${TMPDIR:-/tmp}/linovex-bench.XXXXXX")
mkdir -m 700 "$T/rt"
export XDG_RUNTIME_DIR="$T/rt" HOME="$T" XDG_CONFIG_HOME="$T/cfg" LINOVEX_PROFILE="$T/profile.ini"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$T"' EXIT

openbox --sm-disable > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' && break; sleep 0.1; done
dbus-daemon --session --nofork --print-address=1 > "$T/bus.address" 2> /dev/null & pids+=($!)
for _ in $(seq 100); do [ -s "$T/bus.address" ] && break; sleep 0.1; done
DBUS_SYSTEM_BUS_ADDRESS=$(head -1 "$T/bus.address")
export DBUS_SYSTEM_BUS_ADDRESS
DBUS_SESSION_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" /usr/bin/python3 -m dbusmock --session --template networkmanager \
  > /dev/null 2>&1 & pids+=($!)
"$build/tools/linesim/linovex-linesim" --controllers 2 --scenario scenarios/idle_line.frames --write-rc "$T" \
  > "$T/sim.out" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$T/.capi20rc" ] && break; sleep 0.1; done
cp "$build"/src/app/*.wav "$T/"

# median_of NAME TIMES...: prints the sorted times and their median.
median_of() {
  local name=$1; shift
  local sorted median
  sorted=$(printf '%s\n' "$@" | sort -n | tr '\n' ' ')
  median=$(printf '%s\n' "$@" | sort -n | sed -n '5p;6p' | awk '{s+=$1} END {print s/2}')
  echo "$name (ms), 10 runs: $sorted-> median $median"
}

# start_and_time UNTIL_COMMAND...: starts the monitor, polls every 10 ms until the command
# succeeds, and sets elapsed (ms) and monitor (its process id).
start_and_time() {
  printf '[Orbalink]\nZelTime=0\n' > "$T/profile.ini"
  local start end
  start=$(date +%s%N)
  "$build/src/app/linovex" --folder "$T/" > /dev/null 2>&1 &
  monitor=$!
  until "$@" > /dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s%N)
  elapsed=$(((end - start) / 1000000))
}
stop_monitor() {
  kill -TERM "$monitor"
  wait "$monitor" 2>/dev/null || true
}

# Without a tray host the frame starts shown.
times=()
for run in $(seq 10); do
  start_and_time xdotool search --onlyvisible --name '^Linovex V1\.35$'
  times+=("$elapsed")
  stop_monitor
done
median_of "start to frame mapped" "${times[@]}"

# With trayer the frame starts hidden; the icon is embedded when the panel holds a window of ours.
trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xdotool search --class trayer > /dev/null 2>&1 && break; sleep 0.1; done
panel=$(xdotool search --name '^panel$' | head -1)
icon_embedded() { xwininfo -id "$panel" -tree | grep -q '("linovex" "linovex")'; }
times=()
for run in $(seq 10); do
  start_and_time icon_embedded
  times+=("$elapsed")
  if [ "$run" -lt 10 ]; then
    stop_monitor
    while icon_embedded; do sleep 0.01; done
  fi
done
median_of "start to tray icon embedded" "${times[@]}"

# The last monitor stays up, hidden in the tray, for the idle figures.
sleep 2
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$monitor/stat"; }
before=$(cpu)
sleep "$idle"
after=$(cpu)
echo "idle CPU over $idle s: $(awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$idle" 'BEGIN {printf "%.2f %%", (a-b)/t/s*100}')"
grep -E 'VmHWM|VmRSS' "/proc/$monitor/status"
kill -TERM "$monitor"
wait "$monitor" 2>/dev/null || true
