#!/usr/bin/env bash
# End-to-end test of the desktop monitor on a real X server (run inside with_xvfb.sh) with
# openbox, the line simulator and the real libcapi20. Every wait has a time-out.
#   desktop_e2e.sh main|release|duration BUILD_DIR SOURCE_DIR [SCREENSHOT]
# main: caption, a ringing call in the list, a click on "Uhr" writes ZelTime, About centred,
#       closing saves zel_pos (and with SCREENSHOT, the window with two calls is kept there).
# release: message 1124 from another X client releases the registration; the silent-line
#       check registers again about a minute later.
# duration: an outgoing call held for minutes, played by the simulator twice as fast with the
#       monitor's tick count alike: its row reads "> belegt (01:15)" after 75 s of line time.
set -euo pipefail
case_name=$1
build=$2
source=$3
screenshot=${4:-}

source "$(dirname "$0")/e2e_lib.sh"

printf '[Orbalink]\nZelLog=1\nZelTrace=1\nZelTime=0\nZelSound=1\n' > "$T/profile.ini"
# A language file gives the Uhr box a mnemonic, so the test reaches it from the keyboard
# (and the relabelling through the store shows in the real window).
printf '[ZEL]\n30=&Uhr\n' > "$T/TEST.LX"
printf '[Kestrova]\nLanguage=TEST\n' >> "$T/profile.ini"
cp "$build"/src/app/*.wav "$T/"

start_desktop

scenario=two_calls.frames sim_speed=() monitor_options=()
if [ "$case_name" = duration ]; then
  scenario=outgoing_long.frames sim_speed=(--speed 2) monitor_options=(--tick-speed 2 --verbose)
fi
start_simulator "$scenario" "${sim_speed[@]}"

start_monitor "${monitor_options[@]}"

# The frame appears with its caption.
wid=$(timeout 15 xdotool search --sync --onlyvisible --name '^Linovex V1\.35$' | head -1) || fail "no frame"
[ "$(xprop -id "$wid" _NET_WM_NAME | sed 's/.*= //')" = '"Linovex V1.35"' ] || fail "caption"
wait_until 10 at_least "registered an application" 1 || fail "no registration"

if [ "$case_name" = duration ]; then
  # Connected 3 s after trace-on (1.5 s here). At 78.5 s of line time a call rings on B2 and the
  # controller's rows are drawn anew: the first one then has run 75.5 s. Minutes and seconds keep
  # two digits.
  wait_until 10 grep -Eq '^row 0: > belegt \(00:0[0-9]\)$' "$T/monitor.out" || fail "the call is not shown busy"
  wait_until 60 grep -q '^row 1: klingelt$' "$T/monitor.out" || fail "the second call did not ring"
  grep -q '^row 0: > belegt (01:15)$' "$T/monitor.out" || fail "no duration of 01:15 when the second call rang"
  # No row counted beyond the line's time.
  ! grep -Eq '^row 0: > belegt \(0[2-9]:' "$T/monitor.out" || fail "the duration ran ahead of the line"
  grep -q '^tray: ICON20$' "$T/monitor.out" || fail "the tray picture of a busy B1 was not ICON20"
  echo "PASS duration"
  exit 0
fi

if [ "$case_name" = release ]; then
  wait_until 10 at_least "trace on: controller 1" 1 || fail "no trace-on"
  "$build/tests/desktop/linovex-send-message" "Linovex V1.35" 1124 || fail "message 1124 not sent"
  wait_until 10 at_least "trace off: controller 1" 1 || fail "1124 did not release the registration"
  kill -0 "$monitor" || fail "the monitor ended"
  # No frames arrive while released; the silent-line check registers again after a minute.
  wait_until 100 at_least "registered an application" 2 || fail "no second registration"
  wait_until 10 at_least "trace on: controller 1" 2 || fail "no trace-on after the second registration"
  # The list's widths were saved by the release (key 20).
  grep -q '^20=' "$T/profile.ini" || fail "column widths not saved by 1124"
  # SIGTERM ends the desktop monitor as a close does: the registration is released.
  kill -TERM "$monitor"
  for _ in $(seq 100); do kill -0 "$monitor" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$monitor" 2>/dev/null && fail "the monitor did not end on SIGTERM"
  wait "$monitor" || fail "exit code $? after SIGTERM"
  wait_until 10 at_least "trace off: controller 1" 2 || fail "SIGTERM did not release the registration"
  echo "PASS release"
  exit 0
fi

# A ringing call shows in the list: the dark green of a ringing row (0,150,0) inside the frame.
read -r fx fy fw fh < <(frame_geometry "$wid")
colour_shows() { [ "$(pixels_of "$1" "$fx" "$fy" "$fw" "$fh")" -gt 20 ]; }
wait_until 10 colour_shows '#009600' || fail "no ringing row"
# The answered call turns red (busy) on row 1.
wait_until 10 colour_shows '#FF0000' || fail "no busy row"
if [ -n "$screenshot" ]; then
  sleep 1
  import -window root -crop "${fw}x${fh}+${fx}+${fy}" +repage "$screenshot"
fi

# A click on Uhr (through its mnemonic) writes ZelTime at once. A busy machine may let the key
# reach the window before it is active: pressed again then.
for _ in 1 2 3; do
  timeout 5 xdotool windowactivate --sync "$wid" 2>/dev/null || true
  timeout 5 xdotool key --window "$wid" alt+u
  wait_until 5 grep -q '^ZelTime=1' "$T/profile.ini" && break
done
grep -q '^ZelTime=1' "$T/profile.ini" || fail "ZelTime not written"

# A typed character 160 (the focus on the Uhr box, which leaves characters to its window) is
# passed on to the window titled "AppZel" as message 1028 with the frame's window.
"$build/tests/desktop/linovex-send-message" --listen AppZel 30 > "$T/appzel.out" 2>&1 & listener=$!
wait_until 5 grep -q listening "$T/appzel.out" || fail "no AppZel window"
for _ in 1 2 3; do
  timeout 5 xdotool windowactivate --sync "$wid" 2>/dev/null || true
  timeout 5 xdotool key nobreakspace
  wait_until 3 grep -q '^1028 ' "$T/appzel.out" && break
done
wait "$listener" || fail "AppZel got no message: $(cat "$T/appzel.out")"
[ "$(tail -1 "$T/appzel.out")" = "1028 $wid 0" ] || fail "AppZel got $(tail -1 "$T/appzel.out"), not 1028 $wid 0"

# About opens centred on the screen's usable area.
# The Help menu's last item; tried again when a busy machine let a key pass before the menu opened.
about=""
for _ in 1 2 3; do
  xdotool windowactivate --sync "$wid" 2>/dev/null || true
  xdotool key --window "$wid" alt+h
  sleep 0.5
  xdotool key Up Return
  about=$(timeout 5 xdotool search --sync --onlyvisible --name "^Info .*ber Linovex$" | head -1) && break
  xdotool key Escape Escape
done
[ -n "$about" ] || fail "no About dialog"
sleep 0.3
read -r ax ay aw ah < <(frame_geometry "$about")
screen_w=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x.*/\1/p')
expected_x=$((screen_w / 2 - aw / 2))
echo "About at $ax,$ay size ${aw}x$ah (centre column expected at $expected_x)"
[ $((ax - expected_x)) -le 4 ] && [ $((expected_x - ax)) -le 4 ] || fail "About not centred horizontally"
screen_h=$(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x\([0-9]*\).*/\1/p')
[ $((ay + ah / 2 - screen_h / 2)) -le 24 ] && [ $((screen_h / 2 - ay - ah / 2)) -le 24 ] || fail "About not centred vertically"
xdotool key Escape
about_gone() { ! xdotool search --onlyvisible --name '^Info .*ber Linovex$'; }
wait_until 5 about_gone || fail "About did not close"
kill -0 "$monitor" || fail "the monitor ended with the About dialog"

# Closing (the focus is on the Uhr box: no question) saves zel_pos and ends the monitor.
read -r fx fy fw fh < <(frame_geometry "$wid")
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$monitor" 2>/dev/null || break; sleep 0.1; done
kill -0 "$monitor" 2>/dev/null && fail "the monitor did not end"
wait "$monitor" || fail "exit code $?"
saved=$(sed -n 's/^zel_pos=//p' "$T/profile.ini")
echo "zel_pos=$saved, frame at $fx,$fy"
IFS=, read -r sx sy sw sh <<<"$saved"
[ "$sx" = "$fx" ] && [ "$sy" = "$fy" ] || fail "zel_pos $saved does not hold the frame's corner $fx,$fy"
wait_until 10 at_least "trace off: controller 1" 1 || fail "the registration was not released at the end"
echo "PASS main"
