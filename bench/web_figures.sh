#!/usr/bin/env bash
# The web view's figures (BENCHMARKS.md, "Web view"), measured on the headless monitor against the
# simulator through libcapi20 over 127.0.0.1:
#   1. frame -> SSE: from a SETUP leaving linovex-linesim to the status event a reader of
#      /api/events gets (300 calls, 50 ms apart), ROUNDS times;
#   2. frame -> status line with 100 readers of /api/events connected against none, the runs
#      alternating (bench/latency_ab.sh), ROUNDS rounds;
#   3. (with --soak) resident memory over 10 minutes of the scenarios at 20 times their pace with
#      20 readers of /api/events and a GET of /metrics every second.
#
#   bash bench/web_figures.sh [BUILD_DIR] [ROUNDS] [--soak]
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-3}"
soak="${3:-}"
for round in $(seq 1 "$rounds"); do
  echo "round $round | load $(cut -d' ' -f1-3 /proc/loadavg) | $(python3 bench/headless_latency.py "$build" 300 --sse-latency 2>&1 | tr '\n' ' ')"
done
bash bench/latency_ab.sh headless "$rounds" "$build" "$build --web 100"
if [ "$soak" = "--soak" ]; then
  python3 bench/headless_latency.py "$build" --soak 600 --speed 20 --web 20 --scrape 1
fi
