#!/usr/bin/env bash
# The desktop tick's worst lateness over a long run with a stalling CAPI server: the line
# simulator holds every answer STALL ms (a start of the registration then takes about five
# times that) and drops the connection a second after each trace-on, so the monitor registers
# again every few seconds, then message 1124 releases it. The end-to-end stall test's run,
# drawn out; it prints "worst tick lateness: N ms in M ticks ...".
# Usage (from the top of the tree, after building linovex, linovex-linesim and
# linovex-send-message into build/):
#   bash bench/tick_lateness.sh [SECONDS [STALL_MS]]      (default 600 s, 250 ms)
set -euo pipefail
build=$(cd "${BUILD:-build}" && pwd)
seconds=${1:-600}
stall=${2:-250}
here=$(cd "$(dirname "$0")/.." && pwd)
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" \
  bash "$here/tests/desktop/desktop_stall_e2e.sh" "$build" "$here" "$stall" "$seconds"
