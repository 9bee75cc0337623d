#!/usr/bin/env bash
# End-to-end test of the desktop monitor's outputs for other programs, on a real X server
# (inside with_xvfb.sh) with openbox, trayer as the tray host, the line simulator playing the demo,
# the real libcapi20 and a real mosquitto broker on loopback: started with --event-server and
# --mqtt, the window and the tray follow the calls while nc receives RING, CALL, CONNECT and
# DISCONNECT lines and mosquitto_sub the same events and the channel states, and the history
# keeps the calls of the call log. Every wait has a time-out.
#   desktop_outputs_e2e.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2

source "$(dirname "$0")/e2e_lib.sh"

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

printf '[Orbalink]\nZelLog=1\nZelTrace=0\nZelTime=0\nZelSound=0\n[Linovex]\nNotifications=0\n' > "$T/profile.ini"

start_desktop tray

broker_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" > "$T/mosquitto.conf"
/usr/sbin/mosquitto -c "$T/mosquitto.conf" > "$T/mosquitto.out" 2>&1 & pids+=($!)
broker_up() { mosquitto_pub -h 127.0.0.1 -p "$broker_port" -t probe -m up; }
wait_until 10 broker_up || fail "mosquitto did not start"
mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t 'linovex/#' -v > "$T/mqtt.out" 2>&1 & pids+=($!)

"$build/tools/linesim/linovex-linesim" --controllers 2 --speed 10 --loop --scenario "$source/scenarios/demo.frames" \
  --write-rc "$T" --record "$T/record.txt" > "$T/sim.out" 2>&1 & pids+=($!)
wait_until 10 test -s "$T/.capi20rc" || fail "the simulator did not start"

event_port=$(free_port)
"$build/src/app/linovex" --folder "$T/" --tick-speed 10 --verbose --event-server "127.0.0.1:$event_port" \
  --mqtt "127.0.0.1:$broker_port" > "$T/monitor.out" 2>&1 &
monitor=$!
pids+=($monitor)

timeout 15 xdotool search --sync --name '^Linovex V1\.35$' > /dev/null || fail "no frame"
wait_until 10 at_least "registered an application" 1 || fail "no registration"
wait_until 10 nc -z 127.0.0.1 "$event_port" || fail "the event server does not listen"
nc -d 127.0.0.1 "$event_port" > "$T/nc.out" 2>&1 & pids+=($!)

# A whole call of each kind reaches nc in the router line format while the window draws it.
for event in RING CALL CONNECT DISCONNECT; do
  wait_until 90 grep -q ";$event;" "$T/nc.out" || fail "no $event line at nc: $(cat "$T/nc.out")"
done
grep -Eq '^[0-9]{2}\.[0-9]{2}\.[0-9]{2} [0-9:]{8};RING;[0-9]+;0301234567;4711;ISDN1;' "$T/nc.out" ||
  grep -Eq ';RING;[0-9]+;[0-9]+;[0-9]+;ISDN[12];' "$T/nc.out" || fail "RING line malformed: $(cat "$T/nc.out")"
# The same events and the channel states at the broker.
for event in RING CALL CONNECT DISCONNECT; do
  wait_until 30 grep -q "^linovex/event {\"event\":\"$event\"" "$T/mqtt.out" || fail "no $event at the broker"
done
grep -q '^linovex/line1/channel1 {"state":' "$T/mqtt.out" || fail "no channel state at the broker"
grep -q '^linovex/line2/channel1 {"state":' "$T/mqtt.out" || fail "no state of controller 2 at the broker"
grep -q '^linovex/status online' "$T/mqtt.out" || fail "no online status"

# The window and the tray followed the calls meanwhile (--verbose echoes them).
grep -q '^row 0: klingelt' "$T/monitor.out" || fail "the window's row 0 never rang"
grep -Eq '^tray: ICON[12][0-2]$' "$T/monitor.out" || fail "the tray picture never showed a call"
mapped_or_tray() { xdotool search --name '^Linovex V1\.35$' > /dev/null; }
mapped_or_tray || fail "the frame went away"
kill -0 "$monitor" || fail "the monitor ended"

# SIGTERM ends it cleanly: the broker hears "offline", the registration is released.
kill -TERM "$monitor"
for _ in $(seq 100); do kill -0 "$monitor" 2>/dev/null || break; sleep 0.1; done
kill -0 "$monitor" 2>/dev/null && fail "the monitor did not end on SIGTERM"
wait "$monitor" || fail "exit code $? after SIGTERM"
wait_until 10 grep -q '^linovex/status offline' "$T/mqtt.out" || fail "no offline status at the end"

# The history beside the call log kept every call the log has, each marked as logged.
logged=$(grep -c . "$T/LINOVEX.TXT" || true)
[ "$logged" -gt 0 ] || fail "no call logged"
listed=$("$build/tools/report/linovex-report" --db "$T/LINOVEX.sqlite" --format json | grep -c '"in_log": true' || true)
[ "$listed" = "$logged" ] || fail "the history lists $listed logged calls, the call log has $logged"
echo "PASS outputs"
