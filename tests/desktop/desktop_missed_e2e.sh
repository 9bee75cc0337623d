#!/usr/bin/env bash
# End-to-end test of the missed calls not yet seen, on a real X server (inside with_xvfb.sh)
# with openbox, trayer as the tray host, the line simulator playing the demo and the real
# libcapi20: the demo's unanswered call puts the mark on the tray picture; a second start with
# --history has the running monitor map its call list, which shows that call, and ends with
# exit code 0; once the list was shown the mark is gone; the call's missed-call notice (from
# python3-dbusmock's notification service with actions, on a private session bus) opens the
# list at that call when the user chooses its action; a restarted monitor does not bring the
# mark back (it is kept in the history file). With no monitor running, --history starts one
# with the list shown.
#   desktop_missed_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

source "$(dirname "$0")/e2e_lib.sh"

# The mark's colour (tray.h) and the tray pictures' green.
MARK='#0066FF'
GREEN='#00B000'

printf '[Orbalink]\nZelLog=0\nZelTrace=0\nZelTime=0\nZelSound=0\nZelPop=0\n' > "$T/profile.ini"

# The session bus with a notification service that shows actions.
start_bus session session
export DBUS_SESSION_BUS_ADDRESS="$session"
/usr/bin/python3 -m dbusmock --template notification_daemon --parameters '{"capabilities": "body actions"}' \
  > "$T/notify.out" 2>&1 & pids+=($!)
wait_until 15 bus_has "$session" org.freedesktop.Notifications || fail "the notification service did not start"
notices() { /usr/bin/python3 "$source/tests/desktop/notification_action.py" "$session" "$@"; }

start_desktop tray

screen_w=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x.*/\1/p')
screen_h=$(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x\([0-9]*\).*/\1/p')
# The tray's strip at the bottom right.
tray_x=$((screen_w - 120)) tray_y=$((screen_h - 24))
tray_pixels() { pixels_of "$1" "$tray_x" "$tray_y" 120 24; }
icon_up() { [ "$(tray_pixels "$GREEN")" -gt 20 ]; }
marked() { [ "$(tray_pixels "$MARK")" -gt 10 ]; }
unmarked() { icon_up && [ "$(tray_pixels "$MARK")" -eq 0 ]; }

# The demo at tenfold speed, played once: its call from 04021987654 to 4711 rings unanswered
# until the caller hangs up 158 s in (15.8 s).
run_simulator() {
  rm -f "$T/.capi20rc"
  "$build/tools/linesim/linovex-linesim" --controllers 2 --speed 10 --scenario "$1" \
    --write-rc "$T" --record "$T/record.txt" > "$T/sim.out" 2>&1 &
  simulator=$!
  pids+=($simulator)
  wait_until 10 test -s "$T/.capi20rc" || fail "the simulator did not start"
}
stop() {
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$1" 2>/dev/null && fail "process $1 did not end on SIGTERM"
  wait "$1" || true
}
list_id() { timeout 5 xdotool search --onlyvisible --name '^Anrufliste' | head -1; }
list_mapped() { [ -n "$(list_id)" ]; }

run_simulator "$source/scenarios/demo.frames"
start_monitor --tick-speed 10 --verbose
timeout 15 xdotool search --sync --name '^Linovex V1\.35$' > /dev/null || fail "no frame"
wait_until 15 icon_up || fail "no icon in the tray"
wait_until 10 grep -q '^missed calls: 0$' "$T/monitor.out" || fail "the first count did not come"
marked && fail "the mark is there before any call was missed"

# The missed call: the mark on the tray picture, one call counted.
wait_until 60 grep -q '^missed calls: 1$' "$T/monitor.out" || fail "the missed call was not counted"
wait_until 10 marked || fail "no mark on the tray picture"
list_mapped && fail "the call list is shown before anyone asked"

# A second start with --history: the running monitor maps its list and answers; this one ends with 0.
timeout 15 "$build/src/app/linovex" --folder "$T/" --history > "$T/second.out" 2>&1 ||
  fail "the second start ended with $?: $(cat "$T/second.out")"
wait_until 10 list_mapped || fail "the call list was not mapped"
[ "$(xdotool search --name '^Linovex V1\.35$' | wc -l)" -eq 1 ] || fail "the second start built a frame"
# The list shows the missed call (its rows as the view shows them, --verbose).
shows_call() { grep -Eq '^call list row [0-9]+: .*04021987654.*' "$T/monitor.out"; }
wait_until 10 shows_call || fail "the call list does not show the missed call: $(grep '^call list' "$T/monitor.out")"

# Shown: the mark is gone.
wait_until 10 grep -q '^missed calls: 0$' <(sed -n '/^missed calls: 1$/,$p' "$T/monitor.out") ||
  fail "the count did not go back to 0"
wait_until 10 unmarked || fail "the mark stayed on the tray picture"

# The call's missed-call notice offers the call list; chosen, it shows the list at that call.
wait_until 10 notices find 'Anruf verpasst: 04021987654' || fail "no missed-call notice with actions"
notice=$(notices find 'Anruf verpasst: 04021987654')
notices invoke "$notice" call-list
wait_until 10 grep -q '^call list shows its call at row ' "$T/monitor.out" || fail "the notice's action did not show the call"
row=$(sed -n 's/^call list shows its call at row \([0-9-]*\)$/\1/p' "$T/monitor.out" | tail -1)
# The rows are said a moment after they change (a call that ended meanwhile moves the list).
row_is_call() { grep -Eq "^call list row $row: .*04021987654" "$T/monitor.out"; }
wait_until 10 row_is_call || fail "row $row is not the missed call: $(grep '^call list row' "$T/monitor.out")"
list_mapped || fail "the call list is not mapped after the notice's action"

# A restart on a line without calls: the missed call stays seen.
stop "$monitor"
stop "$simulator"
run_simulator "$source/scenarios/idle_line.frames"
start_monitor --tick-speed 10 --verbose
wait_until 15 icon_up || fail "no icon in the tray after the restart"
wait_until 10 grep -q '^missed calls: ' "$T/monitor.out" || fail "no count after the restart"
grep -q '^missed calls: 0$' "$T/monitor.out" || fail "the restart counted $(grep '^missed calls' "$T/monitor.out")"
unmarked || fail "the mark came back with the restart"

# With no monitor running, --history starts one with its list shown.
stop "$monitor"
list_gone() { ! list_mapped; }
wait_until 10 list_gone || fail "the call list outlived its monitor"
start_monitor --tick-speed 10 --verbose --history
timeout 15 xdotool search --sync --name '^Linovex V1\.35$' > /dev/null || fail "no frame with --history"
wait_until 15 list_mapped || fail "--history without a running monitor did not show the call list"
wait_until 10 shows_call || fail "the call list of the new monitor does not show the missed call"
kill -0 "$monitor" || fail "the monitor started with --history ended"
echo "PASS missed"
