#!/usr/bin/env bash
# The real GTK window under Xvfb (with openbox as window manager):
#   1. it opens and shows the interface (a screenshot that is not blank);
#   2. minimised, a second launch exits 0 without a window of its own and brings the
#      first window back to the front;
#   3. SIGTERM ends the program through its shutdown hook with exit code 0.
# Usage: window_test.sh <tovanel-quivlet executable> [screenshot folder]
set -u
EXE=$1
SHOTS=${2:-$(pwd)}
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"  # check, wait_for, pids and WORK cleaned up at exit

start_display 1400x1000  # Xvfb on a display of our own, openbox on it

export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
# A session bus of our own, as a desktop session has.
if command -v dbus-launch >/dev/null 2>&1; then
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
fi

"$EXE" >"$WORK/first.out" 2>"$WORK/first.err" &
FIRST=$!
pids+=($FIRST)
check "the program announces its address" wait_for 30 grep -q "^Tovanel Quivlet listening on http://127.0.0.1:" "$WORK/first.out"

find_window() { xdotool search --onlyvisible --name '^Tovanel Quivlet$' | head -1; }
check "the window appears" wait_for 30 sh -c "xdotool search --onlyvisible --name '^Tovanel Quivlet\$' | grep -q ."
WID=$(find_window)
# The interface draws when the page has loaded, later on a busy machine: shots are retaken
# until one is not blank.
colours=0
drawn() {
  import -window "$WID" "$SHOTS/window.png" 2>/dev/null
  colours=$(convert "$SHOTS/window.png" -format %k info: 2>/dev/null || echo 0)
  test "${colours:-0}" -gt 16
}
for ((shot = 0; shot < 60; shot++)); do drawn && break; sleep 1; done
check "the screenshot is not blank ($colours colours)" test "${colours:-0}" -gt 16
geometry=$(xdotool getwindowgeometry "$WID" 2>/dev/null | awk '/Geometry/ {print $2}')
check "the window is 1200x800 (got $geometry)" test "$geometry" = "1200x800"

# The request is repeated until it takes: on a busy machine the window manager may not yet
# manage the window when the first one arrives. The limits below are generous because only
# the outcome is checked here, not how fast it comes.
minimised() {
  xdotool windowminimize "$WID" >/dev/null 2>&1
  sleep 0.2
  ! xdotool search --onlyvisible --name '^Tovanel Quivlet$' | grep -q .
}
check "the window can be minimised" wait_for 20 minimised  # 200 tries, a minute at least

"$EXE" >"$WORK/second.out" 2>"$WORK/second.err" &
SECOND=$!
second_rc=1
if wait_for 20 sh -c "! kill -0 $SECOND 2>/dev/null"; then wait "$SECOND"; second_rc=$?; fi
check "a second launch exits 0" test "$second_rc" -eq 0
check "the second launch opens nothing of its own" test ! -s "$WORK/second.out"
check "the first window comes back" wait_for 30 sh -c "xdotool search --onlyvisible --name '^Tovanel Quivlet\$' | grep -q ."
check "and is the active window" wait_for 30 sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = \"$WID\" ]"
import -window "$WID" "$SHOTS/window-restored.png" 2>/dev/null

kill -TERM "$FIRST"
first_rc=1
if wait_for 20 sh -c "! kill -0 $FIRST 2>/dev/null"; then wait "$FIRST"; first_rc=$?; fi
check "SIGTERM ends the program with exit code 0" test "$first_rc" -eq 0
check "the shutdown hook ran" grep -q "\[app\] shutting down" "$WORK/first.err"

if [ "$failed" -gt 0 ]; then
  echo "--- first.err"; tail -20 "$WORK/first.err"
  echo "--- second.err"; tail -5 "$WORK/second.err"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
