#!/usr/bin/env bash
# How long `linovex --history` takes beside a running desktop monitor: from its start until it
# ends, once the running monitor has shown its call list and answered (the first time the list
# window is made, afterwards it is only raised), and, for comparison, a plain second start
# (which asks the running monitor into view and ends without waiting for an answer).
# Usage (from the top of the tree, after building into build/):
#   bash tests/desktop/with_xvfb.sh bash bench/history_second_start.sh [RUNS]
set -euo pipefail
build=${BUILD:-build}
runs=${1:-30}
T=$(mktemp -d "${TMPDIR:-/tmp}/linovex-bench.XXXXXX")
mkdir -m 700 "$T/rt"
export XDG_RUNTIME_DIR="$T/rt" HOME="$T" XDG_CONFIG_HOME="$T/cfg" LINOVEX_PROFILE="$T/profile.ini"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$T"' EXIT

openbox --sm-disable > /dev/null 2>&1 & pids+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
"$build/tools/linesim/linovex-linesim" --controllers 2 --scenario scenarios/idle_line.frames --write-rc "$T" \
  > "$T/sim.out" 2>&1 & pids+=($!)
for _ in $(seq 100); do [ -s "$T/.capi20rc" ] && break; sleep 0.1; done
printf '[Orbalink]\nZelTime=0\nZelSound=0\n[Linovex]\nNotifications=0\n' > "$T/profile.ini"
"$build/src/app/linovex" --folder "$T/" > "$T/monitor.out" 2>&1 & pids+=($!)
for _ in $(seq 300); do
  xdotool search --name '^Linovex V1\.35$' > /dev/null 2>&1 && break
  sleep 0.1
done

# times MODE: one line of milliseconds per run of `linovex MODE` beside the running monitor.
times() {
  local i start
  for i in $(seq "$runs"); do
    start=$(date +%s%N)
    "$build/src/app/linovex" --folder "$T/" "$@" > "$T/second.out" 2>&1 || { cat "$T/second.out" >&2; exit 1; }
    echo $((($(date +%s%N) - start) / 1000000))
  done
}
summary() {
  sort -n | awk -v what="$1" '{ v[NR] = $1 } END {
    printf "%-32s first %4d ms  median %4d ms  90th %4d ms  most %4d ms (%d runs)\n", what, first, v[int((NR + 1) / 2)],
           v[int(NR * 0.9 + 0.5)], v[NR], NR }' first="$2"
}
history=$(times --history)
plain=$(times)
summary "--history (list shown, answered)" "$(head -1 <<<"$history")" <<<"$history"
summary "plain second start" "$(head -1 <<<"$plain")" <<<"$plain"
