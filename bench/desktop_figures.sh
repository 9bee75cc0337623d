#!/usr/bin/env bash
# Figures of the desktop monitor under Xvfb with openbox, against the line simulator:
#   - start of linovex to its frame mapped (median of 10 starts; polled every 10 ms),
#   - resident memory (VmHWM) and CPU over 60 s of idle running.
# Usage (from the top of the tree, after building linovex and linovex-linesim into build/):
#   xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash bench/desktop_figures.sh [IDLE_SECONDS]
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
"$build/tools/linesim/linovex-linesim" --controllers 2 --scenario scenarios/idle_line.frames --write-rc "$T" \
  > "$T/sim.out" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$T/.capi20rc" ] && break; sleep 0.1; done
cp "$build"/src/app/*.wav "$T/"

times=()
for run in $(seq 10); do
  printf '[Orbalink]\nZelTime=0\n' > "$T/profile.ini"
  start=$(date +%s%N)
  "$build/src/app/linovex" --folder "$T/" > /dev/null 2>&1 &
  monitor=$!
  until xdotool search --onlyvisible --name '^Linovex V1\.35$' > /dev/null 2>&1; do sleep 0.01; done
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
  if [ "$run" -lt 10 ]; then
    kill -TERM "$monitor"
    wait "$monitor" 2>/dev/null || true
  fi
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n '5p;6p' | awk '{s+=$1} END {print s/2}')
echo "start to frame mapped (ms), 10 runs: $sorted-> median $median"

# The last monitor stays up for the idle figures.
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
