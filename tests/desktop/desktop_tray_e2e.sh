#!/usr/bin/env bash
# End-to-end test of the desktop monitor in the tray, on a real X server (inside with_xvfb.sh)
# with openbox, trayer as the tray host, the line simulator and the real libcapi20:
# the frame starts hidden with the icon in the tray; a ringing call turns row 0 dark green and
# the tray picture to ICON10 and, with Popup (in), pops the frame up topmost until the call
# ends; left clicks on the icon show and hide the frame and write zel_State, a minimised frame
# goes to the tray; a second start
# brings the hidden monitor into view and ends with exit code 0 within a second, as a start
# beside any window titled "Linovex V1.35..." does (not one of another version); a headless
# monitor for the same call log does not start beside it; the tray menu's Beenden ends it.
#   desktop_tray_e2e.sh BUILD_DIR SOURCE_DIR [SCREENSHOT]
# With SCREENSHOT, the screen with the popped-up frame and the tray icon is kept there.
set -euo pipefail
build=$1
source=$2
screenshot=${3:-}

source "$(dirname "$0")/e2e_lib.sh"

# The tray pictures' colours (tray.h) and the ringing row's dark green.
GREEN='#00B000'
YELLOW='#FFD000'
RED='#E00000'
ROW_GREEN='#009600'

printf '[Orbalink]\nZelLog=0\nZelTrace=0\nZelTime=0\nZelSound=0\nZelPop=1\n' > "$T/profile.ini"

start_desktop tray

screen_w=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*\)x.*/\1/p')
screen_h=$(xdpyinfo | sed -n 's/.*dimensions: *[0-9]*x\([0-9]*\).*/\1/p')
# The tray's strip at the bottom right.
tray_x=$((screen_w - 120)) tray_y=$((screen_h - 24))
tray_pixels() { pixels_of "$1" "$tray_x" "$tray_y" 120 24; }

# Any top-level window whose title begins with "Linovex V1.35" counts as a running monitor: a
# start asks it into view (message 1126) and ends with exit code 0. One of another version does
# not count: it stays up for the whole test.
send="$build/tests/desktop/linovex-send-message"
"$send" --listen "Linovex V1.34" 100 > "$T/other.out" 2>&1 & pids+=($!)
"$send" --listen "Linovex V1.35 (Kopie)" 10 > "$T/copy.out" 2>&1 & copy=$!
wait_until 5 grep -q listening "$T/other.out" || fail "no window of another version"
wait_until 5 grep -q listening "$T/copy.out" || fail "no window titled like the monitor"
timeout 5 "$build/src/app/linovex" --folder "$T/" > "$T/first.out" 2>&1 || fail "the start beside a namesake ended with $?"
wait "$copy" || fail "the namesake got no message"
[ "$(tail -1 "$T/copy.out")" = "1126 0 0" ] || fail "the namesake got $(tail -1 "$T/copy.out"), not 1126 0 0"

start_simulator ring_b1.frames

start_monitor --verbose

# Hidden at the start: the frame exists unmapped; the tray shows both bars green (ICON00).
timeout 15 xdotool search --sync --name '^Linovex V1\.35$' > /dev/null || fail "no frame"
wait_until 10 at_least "registered an application" 1 || fail "no registration"
green_icon() { [ "$(tray_pixels "$GREEN")" -gt 20 ] && [ "$(tray_pixels "$YELLOW")" -eq 0 ]; }
wait_until 10 green_icon || fail "no ICON00 in the tray"
# The ring 2 s after trace-on may already have popped it up on a busy machine: the monitor
# says each tray picture (--verbose) right after its popup, so only a frame shown before any
# ringing picture counts.
if mapped && ! grep -q '^tray: ICON1' "$T/monitor.out"; then fail "the frame did not start hidden"; fi

# The ringing call (2 s after trace-on): ICON10, left bar yellow, right bar green.
ringing_icon() { [ "$(tray_pixels "$YELLOW")" -gt 20 ] && [ "$(tray_pixels "$GREEN")" -gt 20 ] && [ "$(tray_pixels "$RED")" -eq 0 ]; }
wait_until 10 ringing_icon || fail "no ICON10 in the tray"
# The left bar is the yellow one.
import -window root -crop "120x24+${tray_x}+${tray_y}" +repage "$T/tray.png"
yellow_box=$(convert-im6.q16 "$T/tray.png" -fill black +opaque "$YELLOW" -fill white -opaque "$YELLOW" -format '%@' info:)
green_box=$(convert-im6.q16 "$T/tray.png" -fill black +opaque "$GREEN" -fill white -opaque "$GREEN" -format '%@' info:)
yx=$(sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/' <<<"$yellow_box")
gx=$(sed 's/^[0-9]*x[0-9]*+\([0-9]*\)+.*/\1/' <<<"$green_box")
[ "$yx" -lt "$gx" ] || fail "the yellow bar ($yellow_box) is not left of the green one ($green_box)"

# Popup (in): the frame comes up topmost, row 0 dark green.
wait_until 5 mapped || fail "no popup for the ringing call"
wait_until 5 above || fail "the popped-up frame is not topmost"
read -r fx fy fw fh < <(frame_geometry "$(frame_id)")
row_green() { [ "$(pixels_of "$ROW_GREEN" "$fx" "$fy" "$fw" "$fh")" -gt 20 ]; }
wait_until 5 row_green || fail "row 0 not dark green"
if [ -n "$screenshot" ]; then import -window root "$screenshot"; fi

# The caller hangs up (9 s after trace-on): the frame hides, the tray is green again.
wait_until 15 green_icon || fail "the tray picture did not go back to ICON00"
not_mapped() { ! mapped; }
wait_until 5 not_mapped || fail "the popped-up frame did not hide after the call"
above && fail "the hidden frame is still topmost"

# Left clicks on the icon: shown and zel_State=1, then hidden and zel_State=0.
import -window root -crop "120x24+${tray_x}+${tray_y}" +repage "$T/tray.png"
box=$(convert-im6.q16 "$T/tray.png" -fill black +opaque "$GREEN" -fill white -opaque "$GREEN" -format '%@' info:)
IFS='x+' read -r bw bh bx by <<<"$box"
click_x=$((tray_x + bx + bw / 2)) click_y=$((tray_y + by + bh / 2))
click_at "$click_x" "$click_y" 1
wait_until 5 mapped || fail "a left click did not show the frame"
wait_until 5 grep -q '^zel_State=1' "$T/profile.ini" || fail "zel_State=1 not written"
# Minimised, the frame goes to the tray (the next check pass): withdrawn, not iconic.
timeout 5 xdotool windowminimize "$(frame_id)"
withdrawn() { [ -n "$(frame_id)" ] && ! mapped && ! iconic; }
wait_until 5 withdrawn || fail "the minimised frame did not go to the tray"
click_at "$click_x" "$click_y" 1
wait_until 5 mapped || fail "a left click did not show the frame from the tray"
click_at "$click_x" "$click_y" 1
wait_until 5 not_mapped || fail "the second left click did not hide the frame"
wait_until 5 grep -q '^zel_State=0' "$T/profile.ini" || fail "zel_State=0 not written"

# A second start while the first runs hidden: the first comes into view, the second ends with 0.
start=$(date +%s%N)
timeout 5 "$build/src/app/linovex" --folder "$T/" > "$T/second.out" 2>&1 || fail "the second start ended with $?"
elapsed=$((($(date +%s%N) - start) / 1000000))
echo "second start ended after $elapsed ms"
[ "$elapsed" -le 1000 ] || fail "the second start took $elapsed ms"
wait_until 5 mapped || fail "the running monitor did not come into view"
[ "$(xdotool search --name '^Linovex V1\.35$' | wc -l)" -eq 1 ] || fail "the second start built a window"

# The running desktop monitor holds its call log: a headless one for the same folder ends at once.
timeout 5 "$build/src/app/linovex" --headless --folder "$T/" > "$T/headless.out" 2>&1 || fail "the headless start ended with $?"
grep -q "already running" "$T/headless.out" || fail "the headless start said: $(cat "$T/headless.out")"

# Back to the tray, then the tray menu's last entry, Beenden: a hidden monitor ends without a
# question, its registration released.
click_at "$click_x" "$click_y" 1
wait_until 5 not_mapped || fail "the left click did not hide the frame again"
click_at "$click_x" "$click_y" 3
# The frame is hidden: a visible window of the monitor now is its tray menu.
menu_open() { timeout 5 xdotool search --onlyvisible --class linovex | grep . > /dev/null; }
wait_until 5 menu_open || fail "a right click did not open the tray menu"
timeout 5 xdotool key Up Return
for _ in $(seq 50); do kill -0 "$monitor" 2>/dev/null || break; sleep 0.1; done
kill -0 "$monitor" 2>/dev/null && fail "Beenden in the tray menu did not end the monitor"
wait "$monitor" || fail "exit code $? after Beenden"
wait_until 10 at_least "trace off: controller 1" 1 || fail "the registration was not released at the end"
echo "PASS tray"
