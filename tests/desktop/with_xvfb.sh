#!/usr/bin/env bash
# with_xvfb.sh COMMAND...: runs COMMAND on a new Xvfb of its own. The server picks a free
# display itself (-displayfd), so test runs, benches and other X servers on the machine never
# race for one as a display chosen beforehand by looking at lock files does. -noreset: a server
# resets when its last client leaves, and a client that connects during the reset is refused
# (a window manager started while a short-lived xprop ends sees "cannot open display").
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/linovex-xvfb.XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$dir/display" > "$dir/xvfb.out" 2>&1 &
server=$!
# The server writes its display number once it accepts clients; a loaded machine may take long.
display=
if ! read -r -t 60 display < "$dir/display" || [ -z "$display" ]; then
  echo "with_xvfb.sh: Xvfb did not start" >&2
  cat "$dir/xvfb.out" >&2
  exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
status=0
"$@" || status=$?
exit "$status"
