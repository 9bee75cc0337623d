#!/usr/bin/env bash
# End-to-end test: the window's 200 ms tick stays on time while the CAPI server stalls. The
# line simulator holds every answer (management questions, REGISTER, confirmations) for
# STALL ms, so a start of the registration takes about five times that and a stop about once;
# the server also drops the connection 3 s after each trace-on, so the monitor registers again
# and again after its back-off. Message 1124 then releases the registration against the
# stalling server (before the next drop). The display holds a crowd of other windows, which the check pass looks over
# (for programs in the way, for the voice server) every 1.4 s. The monitor (--verbose) says at its end how late its tick came at worst:
# never more than 50 ms.
#   desktop_stall_e2e.sh BUILD_DIR SOURCE_DIR [STALL_MS [SECONDS]]
# With SECONDS the drops go on that long before the release (the bench's long run); the
# worst lateness is printed as "worst tick lateness: N ms".
set -euo pipefail
build=$1
source=$2
stall=${3:-250}
seconds=${4:-0}
limit_ms=50

source "$(dirname "$0")/e2e_lib.sh"

printf '[Orbalink]\nZelLog=0\nZelTrace=0\nZelTime=0\nZelSound=0\nZelPop=0\n' > "$T/profile.ini"
start_desktop
send="$build/tests/desktop/linovex-send-message"
"$send" --crowd 1500 3600 > "$T/crowd.out" 2>&1 & pids+=($!)
wait_until 30 grep -q crowded "$T/crowd.out" || fail "no crowd of windows"

"$build/tools/linesim/linovex-linesim" --manufacturer "AVM Berlin" --stall-ms "$stall" \
  --scenario "$source/tests/data/desktop/drop_again.frames" --write-rc "$T" --record "$T/record.txt" \
  > "$T/sim.out" 2>&1 & pids+=($!)
wait_until 10 test -s "$T/.capi20rc" || fail "the simulator did not start"

"$build/src/app/linovex" --folder "$T/" --verbose > "$T/monitor.out" 2>&1 &
monitor=$!
pids+=($monitor)
timeout 15 xdotool search --sync --name '^Linovex V1\.35$' > /dev/null || fail "no frame"
wait_until 15 at_least "registered an application" 1 || fail "no registration"

# Each drop: the loss said, a new registration after 5 s (its start held by the server).
registered_again() { [ "$(grep -c '^linovex: CAPI registered again' "$T/monitor.out")" -ge "$1" ]; }
wait_until 40 registered_again 2 || fail "the monitor did not register again after two drops"
if [ "$seconds" -gt 0 ]; then
  end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ]; do
    kill -0 "$monitor" 2>/dev/null || fail "the monitor ended"
    sleep 1
  done
fi

# Released by another program (its trace-off confirmations held by the server).
"$send" 'Linovex V1.35' 1124 > /dev/null || fail "could not send 1124"
wait_until 10 at_least "trace off: controller 1" 1 || fail "1124 did not release the registration"
kill -0 "$monitor" 2>/dev/null || fail "the monitor ended"

kill -TERM "$monitor"
wait_until 15 grep -q '^tick: worst lateness' "$T/monitor.out" || fail "the monitor did not say its tick's lateness"
line=$(grep '^tick: worst lateness' "$T/monitor.out")
worst=$(sed -n 's/^tick: worst lateness \(-\{0,1\}[0-9]*\) ms in \([0-9]*\) ticks$/\1/p' <<<"$line")
ticks=$(sed -n 's/^tick: worst lateness .* in \([0-9]*\) ticks$/\1/p' <<<"$line")
[ -n "$worst" ] || fail "unreadable: $line"
echo "worst tick lateness: $worst ms in $ticks ticks (server stalling $stall ms, $(count_in_record 'registered an application') registrations)"
[ "$ticks" -ge 50 ] || fail "too few ticks: $line"
[ "$worst" -le "$limit_ms" ] || fail "the tick came $worst ms late (more than $limit_ms ms)"
echo "PASS stall"
