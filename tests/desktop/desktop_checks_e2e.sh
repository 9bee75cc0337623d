#!/usr/bin/env bash
# End-to-end test of the desktop monitor's periodic checks on a real X server (inside with_xvfb.sh)
# with openbox, trayer, the line simulator, the real libcapi20 and a private D-Bus with a
# NetworkManager stand-in (python3-dbusmock) as the system bus:
# - a peer window titled "Orbalink VoiceServer" records the 1191 notices: the channel notice of
#   a ringing call on controller 1 and of its end, the dial-up notices of a connection that
#   dials, goes online and ends;
# - a window titled "Phoner" appearing pops the hidden monitor up with "Problem: Phoner!"; its
#   end makes the monitor release the registration and register again;
# - a premium-rate call keeps the frame topmost with the alarm repeated;
# - on a second private bus as the session bus, python3-dbusmock's notification service logs the
#   ringing call's notification and its replacement by "verpasst" when the caller hangs up.
#   desktop_checks_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

source "$(dirname "$0")/e2e_lib.sh"

printf '[Orbalink]\nZelLog=0\nZelTrace=0\nZelTime=0\nZelSound=0\nZelPop=0\n' > "$T/profile.ini"

# The private bus stands in for the system bus, NetworkManager's stand-in on it.
start_bus system bus
export DBUS_SYSTEM_BUS_ADDRESS="$bus"
DBUS_SESSION_BUS_ADDRESS="$bus" /usr/bin/python3 -m dbusmock --session --template networkmanager \
  > "$T/nm.out" 2>&1 & pids+=($!)
wait_until 15 bus_has "$bus" org.freedesktop.NetworkManager || fail "the NetworkManager stand-in did not start"
nm() { /usr/bin/python3 "$source/tests/desktop/nm_connection.py" "$bus" "$@"; }

start_bus session session
export DBUS_SESSION_BUS_ADDRESS="$session"
/usr/bin/python3 -m dbusmock --template notification_daemon -l "$T/notify.log" > "$T/notify.out" 2>&1 & pids+=($!)
wait_until 15 bus_has "$session" org.freedesktop.Notifications || fail "the notification service did not start"

start_desktop tray

send="$build/tests/desktop/linovex-send-message"
"$send" --record "Orbalink VoiceServer" 300 > "$T/voice.out" 2>&1 & pids+=($!)
wait_until 5 grep -q listening "$T/voice.out" || fail "no voice-server window"
has_notice() { grep -Eq "^1191 $1\$" "$T/voice.out"; }
# notice_after FIRST THEN: a notice THEN came after a notice FIRST.
notice_after() { awk -v a="^1191 $1\$" -v b="^1191 $2\$" '$0 ~ a { seen = 1 } seen && $0 ~ b { found = 1 } END { exit !found }' "$T/voice.out"; }

start_simulator checks.frames

start_monitor --verbose
timeout 15 xdotool search --sync --name '^Linovex V1\.35$' > /dev/null || fail "no frame"
wait_until 10 at_least "registered an application" 1 || fail "no registration"

# The first pass tells the dial-up state (none: 90, seconds since 1970 as OnlineSince is 0).
wait_until 10 has_notice "90 [0-9]{9,}" || fail "no first dial-up notice"
# The ringing call on controller 1: ICON10 → 10; its end: 00. The line's clock is not trusted.
wait_until 10 has_notice "10 0" || fail "no channel notice for the ringing call"
wait_until 15 notice_after "10 0" "0 0" || fail "no channel notice for the call's end"
mapped && fail "the frame popped up without Popup (in)"
# The ringing call's notification, replaced (the same id, 1) by the missed call's.
wait_until 5 grep -q 'Notify "Linovex" 0 .*"Anruf von 08912345678 (München)"' "$T/notify.log" || fail "no notification: $(cat "$T/notify.log")"
wait_until 5 grep -q 'Notify "Linovex" 1 .*"Anruf verpasst: 08912345678 (München)"' "$T/notify.log" ||
  fail "the notification did not turn into a missed call: $(cat "$T/notify.log")"

# A dial-up connection dials (91), goes online (92 with 0 s online) and ends (90 with the
# seconds it was online).
nm add Provider 1
wait_until 10 has_notice "91 [0-9]+" || fail "no dial-up notice for dialling"
nm state 2
wait_until 10 has_notice "92 [0-2]" || fail "no dial-up notice for online"
sleep 3
nm remove
wait_until 10 notice_after "92 [0-2]" "90 ([3-9]|[1-5][0-9])" || fail "no dial-up notice for the end: $(tail -3 "$T/voice.out")"

# A program that takes the trace away shows a window titled "Phoner": the hidden monitor pops
# up with the warning, once.
"$send" --record Phoner 300 > "$T/phoner.out" 2>&1 &
phoner=$!
pids+=($phoner)
wait_until 10 mapped || fail "Phoner's window did not pop the monitor up"
wait_until 5 grep -q '^status: Problem: Phoner!$' "$T/monitor.out" || fail "no warning for Phoner"
registrations=$(count_in_record "registered an application")
releases=$(count_in_record "trace off: controller 1")
# Its end: the status line back, the registration released and made again.
kill "$phoner"
wait_until 10 at_least "trace off: controller 1" $((releases + 1)) || fail "Phoner's end released nothing"
wait_until 10 at_least "registered an application" $((registrations + 1)) || fail "no new registration after Phoner"
[ "$(grep -c '^status: Problem: Phoner!$' "$T/monitor.out")" -eq 1 ] || fail "the warning came more than once"

# The replayed scenario's premium-rate call (25 s after the new trace-on): topmost, the alarm
# in the status line, repeated with the following frames. A connection lost meanwhile (seen once
# on a loaded machine) is said and registered again after 5 s, and the scenario starts afresh:
# time enough for that once.
alarm='^status: 0190-Anruf entdeckt! 4712>010190190123456$'
wait_until 75 grep -q "$alarm" "$T/monitor.out" || fail "no premium-rate alarm"
wait_until 5 above || fail "the alarm did not make the frame topmost"
mapped || fail "the alarm did not show the frame"
alarms_twice() { [ "$(grep -c "$alarm" "$T/monitor.out")" -ge 3 ]; }
wait_until 10 alarms_twice || fail "the alarm was not repeated"
above || fail "the frame did not stay topmost"
kill -0 "$monitor" || fail "the monitor ended"
echo "PASS checks"
