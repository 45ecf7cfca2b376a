#!/usr/bin/env bash
# Memory while hidden, under Xvfb with a stand-in tray host: after the grace period
# (QUIVLET_TRAY_RELEASE_SECONDS=3 here) the hidden window's web process is ended; a
# restore before that keeps it; the restore after it loads the interface again, with
# its token, so the page draws and reaches the back end.
# Usage: memory_test.sh <tovanel-quivlet> <sni_watcher> [screenshot folder]
set -u
EXE=$1
WATCHER=$2
SHOTS=${3:-$(pwd)}
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"

start_display 1400x1000
prepare_home
start_bus || { echo "FAILED: no dbus-daemon"; echo "0 passed, 1 failed"; exit 1; }
start_watcher watcher.log

web_process() { pgrep -P "$PROGRAM_PID" -f WebKitWebProcess | head -1; }
restore() { gdbus call --session --dest "$(item_name watcher.log)" --object-path /StatusNotifierItem \
  --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null; }

check "the program starts" start_program main QUIVLET_TRAY_RELEASE_SECONDS=3
check "the window appears" wait_for 60 window_visible
check "the interface has a web process" wait_for 30 sh -c "pgrep -P $PROGRAM_PID -f WebKitWebProcess"
FIRST_WEB=$(web_process)
sleep 1
import -window "$(main_window)" "$SHOTS/memory-before.png" 2>/dev/null

# Restored within the grace period: nothing is ended.
call_method CloseToTray >/dev/null
wait_for 30 registered_at_least watcher.log 1
restore
check "a quick restore shows the window" wait_for 30 window_visible
sleep 4  # longer than the grace period: a stale release would end the process now
check "and keeps its web process" test "$(web_process)" = "$FIRST_WEB"

# Hidden past the grace period: the web process goes.
call_method CloseToTray >/dev/null
wait_for 30 registered_at_least watcher.log 2
check "the media pause script ran" wait_for 30 grep -q '\[tray\] web view released in 3 s' "$WORK/main.err"
check "after the grace period the web process is gone" wait_for 60 sh -c "! kill -0 $FIRST_WEB 2>/dev/null"
check "the end was expected, not a crash" grep -q '\[tray\] web process ended while hidden' "$WORK/main.err"
check "the program itself runs on" kill -0 "$PROGRAM_PID"

restore
check "restore shows the window" wait_for 30 window_visible
check "and loads the interface again" wait_for 30 grep -q '\[tray\] loading the interface again' "$WORK/main.err"
check "in a new web process" wait_for 30 sh -c "p=\$(pgrep -P $PROGRAM_PID -f WebKitWebProcess | head -1); [ -n \"\$p\" ] && [ \"\$p\" != $FIRST_WEB ]"
sleep 3
import -window "$(main_window)" "$SHOTS/memory-after.png" 2>/dev/null
colours=$(convert "$SHOTS/memory-after.png" -format %k info: 2>/dev/null || echo 0)
check "the reloaded interface draws ($colours colours)" test "${colours:-0}" -gt 16
check "no crash was reported" sh -c "! grep -q 'the web process crashed' '$WORK/main.err'"

kill -TERM "$PROGRAM_PID"
wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"
finish "$WORK/main.err" "$WORK/watcher.log"
