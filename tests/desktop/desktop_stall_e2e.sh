#!/usr/bin/env bash
# End-to-end test: the window's 200 ms tick stays on time while the CAPI server stalls. The
# line simulator holds every answer (management questions, REGISTER, confirmations) for
# STALL ms, so a start of the registration takes about five times that and a stop about once;
# the server also drops the connection 3 s after each trace-on, so the monitor registers again
# and again after its back-off. Message 1124 then releases the registration against the
# stalling server (before the next drop). First, a start that fails against a server slower
# still shows its box and ends with exit code 1. The display holds a crowd of other windows,
# which the check pass looks over (for programs in the way, for the voice server) every 1.4 s.
# The monitor (--verbose) says at its end how late its tick came at worst: never more than
# 50 ms beyond what the machine itself does to a plain sleeping process over the same time
# (nothing on an idle machine; other builds on a busy one).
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

# A server that holds its answers longer than a start may wait for them (1.5 s in all): the
# first start fails in the background while the window's tick runs on; its box comes up and,
# once it is closed, the monitor ends with exit code 1.
"$build/tools/linesim/linovex-linesim" --manufacturer "AVM Berlin" --stall-ms 3000 --write-rc "$T" \
  > "$T/slow.out" 2>&1 & slow=$!
pids+=($slow)
wait_until 10 test -s "$T/.capi20rc" || fail "the slow simulator did not start"
"$build/src/app/linovex" --folder "$T/" --verbose > "$T/monitor.out" 2>&1 &
failed=$!
pids+=($failed)
box_shown() { xdotool search --onlyvisible --name '^Fehler$' | grep -q .; }
wait_until 20 box_shown || fail "no error box for the failed start"
ended() { ! kill -0 "$failed" 2>/dev/null; }
# Its OK button (the default) takes Return; tried again when a busy machine let a key pass.
close_box() {
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^Fehler$' | head -1)" 2>/dev/null || true
  xdotool key Return 2>/dev/null || true
  wait_until 2 ended
}
wait_until 15 close_box || fail "the monitor did not end after the box of its failed start"
code=0
wait "$failed" || code=$?
[ "$code" = 1 ] || fail "the failed start ended with exit code $code, not 1"
# The window ticked while the start waited (1.5 s: seven ticks and more), not only after it.
grep -Eq '^tick: worst lateness .* in ([5-9]|[1-9][0-9]+) ticks' "$T/monitor.out" ||
  fail "the window did not tick while the start waited: $(grep '^tick:' "$T/monitor.out")"
kill "$slow"
rm -f "$T/.capi20rc"

"$build/tools/linesim/linovex-linesim" --manufacturer "AVM Berlin" --stall-ms "$stall" \
  --scenario "$source/tests/data/desktop/drop_again.frames" --write-rc "$T" --record "$T/record.txt" \
  > "$T/sim.out" 2>&1 & pids+=($!)
wait_until 10 test -s "$T/.capi20rc" || fail "the simulator did not start"

# A plain process that sleeps 200 ms at a time beside the monitor: how late the machine itself
# wakes a sleeper meanwhile (other builds on a busy machine), which no program can help.
/usr/bin/python3 -c '
import signal, sys, time
worst = 0.0
def end(*_):
    print("%d" % round(worst * 1000)); sys.exit(0)
signal.signal(signal.SIGTERM, end)
due = time.monotonic() + 0.2
while True:
    time.sleep(max(0.0, due - time.monotonic()))
    worst = max(worst, time.monotonic() - due)
    due += 0.2
' > "$T/sleeper.out" 2>&1 &
sleeper=$!
pids+=($sleeper)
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
  # The release below must come while registered: just after the next registration.
  again=$(grep -c '^linovex: CAPI registered again' "$T/monitor.out")
  wait_until 40 registered_again $((again + 1)) || fail "the monitor did not register again"
fi

# Released by another program (its trace-off confirmations held by the server).
"$send" 'Linovex V1.35' 1124 > /dev/null || fail "could not send 1124"
wait_until 10 at_least "trace off: controller 1" 1 || fail "1124 did not release the registration"
kill -0 "$monitor" 2>/dev/null || fail "the monitor ended"

kill -TERM "$monitor" "$sleeper"
wait_until 15 grep -q '^tick: worst lateness' "$T/monitor.out" || fail "the monitor did not say its tick's lateness"
line=$(grep '^tick: worst lateness' "$T/monitor.out")
worst=$(sed -n 's/^tick: worst lateness \(-\{0,1\}[0-9]*\) ms in .*/\1/p' <<<"$line")
ticks=$(sed -n 's/^tick: worst lateness .* in \([0-9]*\) ticks.*/\1/p' <<<"$line")
[ -n "$worst" ] || fail "unreadable: $line"
wait_until 5 test -s "$T/sleeper.out" || fail "the sleeper did not say how late it woke"
machine=$(head -1 "$T/sleeper.out")
echo "worst tick lateness: $worst ms in $ticks ticks, ${line##* ticks } (server stalling $stall ms," \
  "$(count_in_record 'registered an application') registrations; a plain sleeper woke up to $machine ms late)"
[ "$ticks" -ge 50 ] || fail "too few ticks: $line"
# The bound is the machine's own delay over the same time and 50 ms.
[ "$worst" -le $((limit_ms + machine)) ] ||
  fail "the tick came $worst ms late (more than $limit_ms ms beyond the $machine ms of a plain sleeper)"
echo "PASS stall"
