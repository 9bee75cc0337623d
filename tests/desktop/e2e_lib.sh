# Shared part of the desktop's end-to-end scripts (sourced): a private folder and profile,
# clean-up of every started process, waits with a time-out, and screen inspection.
# The sourcing script sets build and source first.

T=$(mktemp -d "${TMPDIR:-/tmp}/linovex-e2e.XXXXXX")
mkdir -m 700 "$T/rt"
export XDG_RUNTIME_DIR="$T/rt" HOME="$T" XDG_CONFIG_HOME="$T/cfg" LINOVEX_PROFILE="$T/profile.ini"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # A child that ignores SIGTERM must not hold the test until ctest's time-out.
  local p alive
  for _ in $(seq 30); do
    alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$T"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- monitor output" >&2; cat "$T/monitor.out" >&2 2>/dev/null || true
  echo "--- simulator record" >&2; cat "$T/record.txt" >&2 2>/dev/null || true
  echo "--- profile" >&2; cat "$T/profile.ini" >&2 2>/dev/null || true
  echo "--- window manager" >&2; cat "$T/openbox.out" >&2 2>/dev/null || true
  echo "--- tray host" >&2; cat "$T/trayer.out" >&2 2>/dev/null || true
  exit 1
}

# wait_until SECONDS COMMAND...: polls every 0.1 s.
wait_until() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# start_simulator SCENARIO [OPTIONS...]: the line simulator (AVM) playing a scenario of
# tests/data/desktop, recording what the monitor sends; waits for its .capi20rc.
start_simulator() {
  local scenario=$1; shift
  "$build/tools/linesim/linovex-linesim" --manufacturer "AVM Berlin" --scenario "$source/tests/data/desktop/$scenario" \
    "$@" --write-rc "$T" --record "$T/record.txt" > "$T/sim.out" 2>&1 & pids+=($!)
  wait_until 10 test -s "$T/.capi20rc" || fail "the simulator did not start"
}

# start_monitor [OPTIONS...]: the desktop monitor on the test's folder; its pid in $monitor.
start_monitor() {
  "$build/src/app/linovex" --folder "$T/" "$@" > "$T/monitor.out" 2>&1 &
  monitor=$!
  pids+=($monitor)
}

count_in_record() { grep -c -- "$1" "$T/record.txt" 2>/dev/null || true; }
at_least() { [ "$(count_in_record "$1")" -ge "$2" ]; }

# pixels_of COLOUR X Y W H: how many pixels of the screen's rectangle have exactly that colour.
pixels_of() {
  import -window root -crop "${4}x${5}+${2}+${3}" +repage "$T/crop.png"
  convert-im6.q16 "$T/crop.png" -fill black +opaque "$1" -fill white -opaque "$1" \
    -format '%[fx:round(mean*w*h)]' info:
}

# The window's frame: left top width height (the frame corner as the window manager placed it).
frame_geometry() {
  local wid=$1
  local info extents
  info=$(timeout 5 xwininfo -id "$wid")
  extents=$(timeout 5 xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  local x y w h l r t b
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}


# start_desktop [tray]: openbox as the window manager; with "tray", the tray host too (the
# monitor asks for a tray at its start and follows one that comes later).
start_desktop() {
  openbox --sm-disable > "$T/openbox.out" 2>&1 & pids+=($!)
  wm_ready() { timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK | grep 'window id' > /dev/null; }
  # Generous: on a loaded machine a new X server and its window manager can take a while.
  wait_until 30 wm_ready || fail "openbox did not start"
  if [ "${1:-}" = tray ]; then start_tray; fi
}

# start_tray: trayer as the tray host in the screen's bottom right corner. trayer started in
# the same instant as openbox on a new X server now and then fails to open the display: it
# starts after the window manager is up, and again when it ended at once.
start_tray() {
  local try trayer_pid
  for try in 1 2 3; do
    trayer --edge bottom --align right --widthtype pixel --width 120 --height 24 >> "$T/trayer.out" 2>&1 &
    trayer_pid=$!
    pids+=($trayer_pid)
    tray_up() { timeout 5 xdotool search --class trayer || ! kill -0 "$trayer_pid" 2>/dev/null; }
    wait_until 30 tray_up || fail "trayer did not start"
    kill -0 "$trayer_pid" 2>/dev/null && break
    echo "trayer ended at its start (try $try)" >&2
  done
  wait_until 1 timeout 5 xdotool search --class trayer || fail "trayer did not start"
}

# The frame's X window is looked up by its title each time, as other programs do: Qt may give
# it a new one when it is shown again. While the window manager reparents it the search can
# come back empty for a moment; an empty id must never reach xwininfo or xprop, which would
# then wait for a mouse click to pick a window.
frame_id() {
  local id end=$((SECONDS + 5))
  while :; do
    id=$(timeout 5 xdotool search --name '^Linovex V1\.35$' | head -1)
    if [ -n "$id" ] || [ "$SECONDS" -ge "$end" ]; then break; fi
    sleep 0.1
  done
  echo "$id"
}
mapped() {
  local id; id=$(frame_id); [ -n "$id" ] || return 1
  timeout 5 xwininfo -id "$id" | grep 'Map State: IsViewable' > /dev/null
}
above() {
  local id; id=$(frame_id); [ -n "$id" ] || return 1
  timeout 5 xprop -id "$id" _NET_WM_STATE | grep _NET_WM_STATE_ABOVE > /dev/null
}
iconic() {
  local id; id=$(frame_id); [ -n "$id" ] || return 1
  timeout 5 xprop -id "$id" WM_STATE | grep Iconic > /dev/null
}

# click_at X Y BUTTON: a click at least 0.7 s after the previous left click. A second press
# within the double-click time is a double click (one toggle), never a second left click.
last_left_click=0
click_at() {
  if [ "$3" = 1 ]; then
    local now wait_ms
    now=$(date +%s%N)
    wait_ms=$((700 - (now - last_left_click) / 1000000))
    if [ "$wait_ms" -gt 0 ]; then sleep "$(printf '0.%03d' "$wait_ms")"; fi
    last_left_click=$(date +%s%N)
  fi
  timeout 5 xdotool mousemove "$1" "$2" click "$3"
}

# start_bus NAME VARIABLE: a private bus (session configuration); its address goes to VARIABLE.
start_bus() {
  dbus-daemon --session --nofork --print-address=1 > "$T/$1.address" 2> "$T/$1.err" & pids+=($!)
  wait_until 10 test -s "$T/$1.address" || fail "dbus-daemon ($1) did not start"
  printf -v "$2" '%s' "$(head -1 "$T/$1.address")"
}

# bus_has ADDRESS NAME: the service NAME is on the bus at ADDRESS.
bus_has() {
  dbus-send --bus="$1" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$2" | grep 'boolean true' > /dev/null
}
