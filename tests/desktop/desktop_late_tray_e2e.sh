#!/usr/bin/env bash
# End-to-end test of a tray host that comes after the monitor, on a real X server (inside
# with_xvfb.sh) with openbox, the line simulator and the real libcapi20: without a tray the frame
# starts shown; trayer started later gets the icon, a minimised frame then goes to the tray at
# once and a left click brings it back; SIGTERM ends the monitor as a close does, with the
# window's place and the column widths saved.
#   desktop_late_tray_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

source "$(dirname "$0")/e2e_lib.sh"

GREEN='#00B000'
printf '[Orbalink]\nZelLog=0\nZelTrace=0\nZelTime=0\nZelSound=0\nZelPop=0\n' > "$T/profile.ini"

start_desktop

start_simulator ring_b1.frames

start_monitor

# No tray host: the frame comes up shown.
wait_until 15 mapped || fail "without a tray the frame did not start shown"
wait_until 10 at_least "registered an application" 1 || fail "no registration"

# The tray host comes: the icon (both bars green) appears in it.
start_tray
screen_w=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x.*/\1/p')
screen_h=$(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x\([0-9]*\).*/\1/p')
tray_x=$((screen_w - 120)) tray_y=$((screen_h - 24))
icon_in_tray() { [ "$(pixels_of "$GREEN" "$tray_x" "$tray_y" 120 24)" -gt 20 ]; }
wait_until 15 icon_in_tray || fail "the icon did not come to a tray host that started later"

# Minimised, the frame goes to the tray (withdrawn, not iconic).
timeout 5 xdotool windowminimize "$(frame_id)"
withdrawn() { [ -n "$(frame_id)" ] && ! mapped && ! iconic; }
wait_until 5 withdrawn || fail "the minimised frame did not go to the late tray"

import -window root -crop "120x24+${tray_x}+${tray_y}" +repage "$T/tray.png"
box=$(convert-im6.q16 "$T/tray.png" -fill black +opaque "$GREEN" -fill white -opaque "$GREEN" -format '%@' info:)
IFS='x+' read -r bw bh bx by <<<"$box"
click_at "$((tray_x + bx + bw / 2))" "$((tray_y + by + bh / 2))" 1
wait_until 5 mapped || fail "a left click on the late tray's icon did not show the frame"

# SIGTERM: the place and the column widths are saved, the registration released, exit code 0.
grep -q '^zel_pos=' "$T/profile.ini" && fail "zel_pos written before the end"
kill -TERM "$monitor"
ended() { ! kill -0 "$monitor" 2>/dev/null; }
wait_until 10 ended || fail "SIGTERM did not end the monitor"
wait "$monitor" || fail "exit code $? after SIGTERM"
grep -q '^zel_pos=[0-9-]*,[0-9-]*,[0-9]*,[0-9]*' "$T/profile.ini" || fail "SIGTERM did not save zel_pos"
grep -q '^20=[0-9]' "$T/profile.ini" || fail "SIGTERM did not save the column widths"
wait_until 10 at_least "trace off: controller 1" 1 || fail "the registration was not released at SIGTERM"
echo "PASS late tray"
