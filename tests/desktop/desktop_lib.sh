# Shared pieces of the desktop tests (sourced): checks with a closing count, polling
# waits, an X display with a window manager, the program's bridge and event stream.
# Every wait polls; none relies on a fixed sleep, and the limits are generous for a
# loaded machine.
LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
passed=0
failed=0
pids=()
# The service and object storage at a loopback port where nothing answers, as offline:
# the program's start-up requests (session check, update check, sign-in background) fail
# at once and nothing leaves the machine, not even a name lookup.
export QUIVLET_SERVICE_URL=http://127.0.0.1:9 QUIVLET_UPDATE_URL=http://127.0.0.1:9 QUIVLET_A2S_NETWORK=loopback
WORK=$(mktemp -d /tmp/quivlet-desktop-XXXXXX)

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

check() {  # check <name> <command...>
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failed=$((failed + 1))
  fi
}

wait_for() {  # wait_for <seconds> <command...>
  local limit=$(($1 * 10))
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

finish() {  # finish <log files to show on failure...>
  if [ "$failed" -gt 0 ]; then
    for f in "$@"; do
      [ -f "$f" ] && { echo "--- $f"; tail -25 "$f"; }
    done
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# start_display [WxH]: Xvfb on a free display, openbox on it; exports DISPLAY.
start_display() {
  local size=${1:-1400x1000} n xpid i
  DISPLAY_NUM=
  # Two tests (or a test and a benchmark) may pick the same free number at once: the
  # display is ours only when its lock file names our server.
  for n in $(seq 90 160); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    xpid=$!
    for i in $(seq 200); do
      kill -0 "$xpid" 2>/dev/null || break
      if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xpid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        DISPLAY_NUM=$n
        break
      fi
      sleep 0.1
    done
    [ -n "$DISPLAY_NUM" ] && break
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  done
  [ -n "$DISPLAY_NUM" ] || { echo "FAILED: Xvfb did not start"; echo "0 passed, 1 failed"; exit 1; }
  pids+=($xpid)
  export DISPLAY=":$DISPLAY_NUM"
  openbox >"$WORK/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# A scratch home and runtime folder, no accessibility bus, WebKit without its sandbox.
prepare_home() {
  export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME WAYLAND_DISPLAY
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export NO_AT_BRIDGE=1 WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
}

# start_bus: a session bus of our own for this test (exports DBUS_SESSION_BUS_ADDRESS).
start_bus() {
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) || return 1
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  pids+=("$(echo "$out" | sed -n 2p)")
}

# start_program <name> [env assignments...]: starts the program, waits for its address
# (START_URL) and starts reading its event stream into $WORK/<name>.events.
start_program() {
  local name=$1
  shift
  env "$@" "$EXE" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  PROGRAM_PID=$!
  pids+=($PROGRAM_PID)
  wait_for 60 grep -q "^Tovanel Quivlet listening on http://127.0.0.1:" "$WORK/$name.out" || return 1
  START_URL=$(sed -n 's/^Tovanel Quivlet listening on //p' "$WORK/$name.out")
  local origin=${START_URL%%/?token=*} token=${START_URL##*token=}
  curl -sN "$origin/bridge/events?token=$token" >"$WORK/$name.events" 2>/dev/null &
  pids+=($!)
}

call_method() {  # call_method <method> [JSON arguments...]
  python3 "$LIB_DIR/bridge_call.py" "$START_URL" "$@"
}

# The event of that name with that data line arrived.
has_event() {  # has_event <file> <name> [data]
  if [ $# -ge 3 ]; then
    grep -A1 -x "event: $2" "$1" | grep -qxF "data: $3"
  else
    grep -qx "event: $2" "$1"
  fi
}

main_window() { xdotool search --onlyvisible --name '^Tovanel Quivlet$' 2>/dev/null | head -1; }
window_visible() { [ -n "$(main_window)" ]; }
window_gone() { [ -z "$(main_window)" ]; }

# The stand-in tray host (sni_watcher, in $WATCHER): it logs "ready", then a line for each
# item it sees come and go.
start_watcher() {  # start_watcher <log name> [program to run it as]
  "${2:-$WATCHER}" >"$WORK/$1" 2>&1 &
  WATCHER_PID=$!
  pids+=($WATCHER_PID)
  wait_for 20 grep -qx ready "$WORK/$1"
}
# How many items the watcher has seen registered, and whether at least n.
registrations() { grep -c '^registered ' "$WORK/$1"; }
registered_at_least() { [ "$(registrations "$1")" -ge "$2" ]; }  # <log name> <n>
# The item the watcher last registered and still holds.
item_name() { awk '$1 == "registered" {live[$2] = NR} $1 == "unregistered" {delete live[$2]}
  END {for (n in live) if (live[n] > best) {best = live[n]; name = n}; print name}' "$WORK/$1"; }
