#!/usr/bin/env bash
# Runs a latency script against several builds and option sets in turn, ROUNDS times, so that
# builds compared on a shared machine see the same load. One line a run: the load average at
# its start and the script's figures.
#
#   bash bench/latency_ab.sh headless 3 "/tmp/before/build" "build" \
#        "/tmp/before/build --clients 10 --mqtt" "build --clients 10 --mqtt"
#   bash bench/latency_ab.sh desktop 3 "build" "build --clients 10 --mqtt"
#
# Each run is "BUILD_DIR [OPTIONS]"; headless runs play 300 calls, desktop runs 50 under xvfb-run.
set -uo pipefail
cd "$(dirname "$0")/.."
kind="${1:?headless or desktop}"
rounds="${2:?rounds}"
shift 2
for round in $(seq 1 "$rounds"); do
  for run in "$@"; do
    read -r -a words <<< "$run"
    build_dir="${words[0]}"
    options=("${words[@]:1}")
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    case "$kind" in
      headless) out=$(python3 bench/headless_latency.py "$build_dir" 300 "${options[@]}" 2>&1 | tr "\n" " ") ;;
      desktop) out=$(timeout 180 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
                       python3 bench/desktop_tray_latency.py "$build_dir" 50 "${options[@]}" 2>&1 | tr "\n" " ") ;;
      *) echo "usage: $0 headless|desktop ROUNDS RUN..." >&2; exit 2 ;;
    esac
    echo "round $round | $run | load $load | $out"
  done
done
