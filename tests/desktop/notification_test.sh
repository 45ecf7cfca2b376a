#!/usr/bin/env bash
# The desktop notification window under Xvfb with a compositor (xcompmgr): one, two and
# three cards (screenshots), its place at the bottom-right of the work area, its height
# following the cards, a click relayed as "notification:navigate" (the main window comes
# back), dismissal by the close button, and the window hidden once no card is left.
# Usage: notification_test.sh <tovanel-quivlet> [screenshot folder]
set -u
EXE=$1
SHOTS=${2:-$(pwd)}
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"

start_display 1400x1000
prepare_home
if command -v xcompmgr >/dev/null 2>&1; then
  xcompmgr >"$WORK/xcompmgr.log" 2>&1 &
  pids+=($!)
  wait_for 20 sh -c 'xprop -root _NET_WM_CM_S0 >/dev/null 2>&1 || xdpyinfo -ext Composite | grep -q Composite'
fi
start_bus || true

notification_window() { xdotool search --onlyvisible --name '^OVNQ 通知$' 2>/dev/null | head -1; }
geometry() {  # x,y wxh of a window
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width/ {w=$NF} /Height/ {h=$NF} END {print x","y" "w"x"h}'
}
height_of() { xwininfo -id "$1" | awk '/Height/ {print $NF}'; }
push() {  # push <id> <title> <message> [extra JSON members]
  call_method PushDesktopNotification "{\"id\": \"$1\", \"title\": \"$2\", \"message\": \"$3\", \"durationMs\": 30000${4:+, $4}}" >/dev/null
}

check "the program starts" start_program main QUIVLET_TRAY_RELEASE_SECONDS=-1
check "the main window appears" wait_for 60 window_visible

push n1 "下载完成" "c1m1_hospital.zip 已安装到 addons" '"kind": "success", "source": "downloads", "actionTarget": "/downloads"'
check "the first notification shows the window" wait_for 60 sh -c '[ -n "$(xdotool search --onlyvisible --name "^OVNQ 通知\$")" ]'
NW=$(notification_window)
check "the page measured one card" wait_for 30 sh -c "[ \$(xwininfo -id $NW | awk '/Height/ {print \$NF}') -gt 96 ]"
h1=$(height_of "$NW")
g=$(geometry "$NW")
x=${g%%,*}
rest=${g#*,}
y=${rest%% *}
check "at the bottom-right of the work area (got $g)" test "$x" -eq 982 -a $((y + h1)) -eq 982
check "400 pixels wide" sh -c "[ \"\$(xwininfo -id $NW | awk '/Width/ {print \$NF}')\" = 400 ]"
check "never takes the focus" sh -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" != \"$NW\" ]"
check "kept above and out of the taskbar" sh -c "xprop -id $NW _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && xprop -id $NW _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR"
check "typed as a notification" sh -c "xprop -id $NW _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_NOTIFICATION"
sleep 0.6  # the card's entry transition (0.2 s) ends before the picture
import -window root -crop 420x540+975+455 "$SHOTS/notification-1.png" 2>/dev/null

push n2 "好友上线" "Ellis 正在玩 死亡中心" '"kind": "info", "source": "friends"'
check "two cards: the window grows" wait_for 30 sh -c "[ \$(xwininfo -id $NW | awk '/Height/ {print \$NF}') -gt $h1 ]"
h2=$(height_of "$NW")
sleep 0.6
import -window root -crop 420x540+975+455 "$SHOTS/notification-2.png" 2>/dev/null
push n3 "下载失败" "服务器拒绝了请求（403）" '"kind": "error", "source": "downloads"'
check "three cards: the window grows again" wait_for 30 sh -c "[ \$(xwininfo -id $NW | awk '/Height/ {print \$NF}') -gt $h2 ]"
h3=$(height_of "$NW")
g=$(geometry "$NW")
rest=${g#*,}
y=${rest%% *}
check "still ending 18 pixels above the bottom ($g)" test $((y + h3)) -eq 982
sleep 0.6
import -window root -crop 420x540+975+455 "$SHOTS/notification-3.png" 2>/dev/null
colours=$(convert "$SHOTS/notification-3.png" -format %k info: 2>/dev/null || echo 0)
check "the cards are drawn ($colours colours)" test "${colours:-0}" -gt 16

# Hide the main window to the task list so that a click must bring it back.
xdotool windowminimize "$(main_window)"
wait_for 20 window_gone
# The newest card is nearest the corner; the oldest (n1, with a target) is on top.
xdotool mousemove --window "$NW" 150 40 click 1
check "a click is relayed as notification:navigate" wait_for 30 has_event "$WORK/main.events" notification:navigate '{"target":"/downloads"}'
check "and the main window comes back" wait_for 30 window_visible
check "the clicked card is dismissed" wait_for 30 has_event "$WORK/main.events" notification:dismissed '{"id":"n1"}'
check "the window shrinks to two cards" wait_for 30 sh -c "[ \$(xwininfo -id $NW | awk '/Height/ {print \$NF}') -lt $h3 ]"

# Close buttons: 24 px squares at the cards' top right.
for id in n2 n3; do
  before=$(height_of "$NW")
  xdotool mousemove --window "$NW" 370 22 click 1
  check "the close button dismisses $id" wait_for 30 has_event "$WORK/main.events" notification:dismissed "{\"id\":\"$id\"}"
  wait_for 30 sh -c "[ -z \"\$(xdotool search --onlyvisible --name '^OVNQ 通知\$')\" ] || [ \$(xwininfo -id $NW | awk '/Height/ {print \$NF}') -lt $before ]"
done
check "with no card left the window is hidden" wait_for 30 sh -c '[ -z "$(xdotool search --onlyvisible --name "^OVNQ 通知\$")" ]'

push n4 "再来一条" "窗口再次出现" ''
check "the next notification shows the window again" wait_for 30 sh -c '[ -n "$(xdotool search --onlyvisible --name "^OVNQ 通知\$")" ]'

kill -TERM "$PROGRAM_PID"
wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"
finish "$WORK/main.err" "$WORK/main.events"
