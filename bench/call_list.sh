#!/usr/bin/env bash
# The call list's figures over a history of a million calls:
#   1. bench_call_list (bench/desktop/call_list.cpp), a process of its own: the list opened
#      until its first rows are painted, searches until their first rows are painted, a call
#      handed to a real history writer until its row is painted, the process's memory.
#   2. The desktop monitor itself on that history file, against the line simulator, under
#      openbox: resident memory (VmRSS, VmHWM) before and with the call list open (opened by
#      the keys of the Datei menu, as a user would).
# Usage (from the top of the tree, after building into build/):
#   bash tests/desktop/with_xvfb.sh bash bench/call_list.sh [CALLS]
set -euo pipefail
build=${BUILD:-build}
calls=${1:-1000000}
T=$(mktemp -d "${TMPDIR:-/tmp}/linovex-bench.XXXXXX")
mkdir -m 700 "$T/rt"
export XDG_RUNTIME_DIR="$T/rt" HOME="$T" XDG_CONFIG_HOME="$T/cfg" LINOVEX_PROFILE="$T/profile.ini"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$T"' EXIT

echo "== the list's own figures ($calls calls)"
"$build/bench/desktop/bench_call_list" "$T/LINOVEX.sqlite" "$calls" --fill
"$build/bench/desktop/bench_call_list" "$T/LINOVEX.sqlite" "$calls" 2>/dev/null | grep -v '^store:'

echo "== the desktop monitor with the list open"
openbox --sm-disable > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
"$build/tools/linesim/linovex-linesim" --controllers 2 --scenario scenarios/idle_line.frames --write-rc "$T" \
  > "$T/sim.out" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$T/.capi20rc" ] && break; sleep 0.1; done
printf '[Orbalink]\nZelTime=0\n' > "$T/profile.ini"
"$build/src/app/linovex" --folder "$T/" > "$T/monitor.out" 2>&1 &
monitor=$!
pids+=($monitor)
frame=
for _ in $(seq 300); do
  frame=$(xdotool search --onlyvisible --name '^Linovex V1\.35$' 2>/dev/null | head -1) && [ -n "$frame" ] && break
  sleep 0.1
done
[ -n "$frame" ] || { echo "the monitor's frame did not show" >&2; cat "$T/monitor.out" >&2; exit 1; }
# memory: VmRSS and VmHWM of the monitor once two readings half a second apart agree within 1 %.
memory() {
  local last=0 now
  for _ in $(seq 60); do
    now=$(awk '/^VmRSS/ {print $2}' "/proc/$monitor/status")
    if [ "$last" -gt 0 ] && [ $((now > last ? now - last : last - now)) -le $((last / 100)) ]; then break; fi
    last=$now
    sleep 0.5
  done
  grep -E '^Vm(RSS|HWM)' "/proc/$monitor/status" | tr -s ' \t' ' ' | tr '\n' ' '
  echo
}
echo "before the list: $(memory)"
xdotool windowactivate --sync "$frame" key --clearmodifiers alt+d Return
list=
for _ in $(seq 300); do
  list=$(xdotool search --onlyvisible --name '^Anrufliste$' 2>/dev/null | head -1) && [ -n "$list" ] && break
  sleep 0.1
done
[ -n "$list" ] || { echo "the call list did not open" >&2; cat "$T/monitor.out" >&2; exit 1; }
echo "with the list open: $(memory)"
