#!/usr/bin/env bash
# Tray hosts other than the KDE-like one of tray_test.sh, under Xvfb with a session bus of
# its own:
#  - QUIVLET_TRAY_MENU=dbus: the icon names a D-Bus menu (com.canonical.dbusmenu) whose
#    layout is "显示主窗口", the synced entries, "退出"; a new SyncTrayMenu updates it; a
#    "clicked" event on an entry emits window:tray-action with its id and restores the
#    window; "退出" quits.
#  - a watcher that passes for GNOME Shell (process name "gnome-shell") gets the D-Bus menu
#    without any setting, a KDE-like host taking over gets the item without it and back
#    again, and "显示主窗口" restores; QUIVLET_TRAY_MENU=own keeps it away.
#  - no watcher but an XEmbed system tray (trayer): hiding docks an icon there, a right
#    click on it opens the program's own menu, a left click restores the window, and a tray
#    that goes away brings the window back.
# Usage: tray_hosts_test.sh <tovanel-quivlet> <sni_watcher> [screenshot folder]
set -u
EXE=$1
WATCHER=$2
SHOTS=${3:-$(pwd)}
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"

MENU_PATH=/org/tovanel/quivlet/TrayMenu
start_display 1400x1000
prepare_home
start_bus || { echo "FAILED: no dbus-daemon"; echo "0 passed, 1 failed"; exit 1; }

stop_pid() { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; }
# The entries of the last menu layout the watcher read (one "entry" line each).
last_menu() { awk '/^menu /{buf=""; next} /^menu-end/{last=buf; next} {buf=buf $0 "\n"} END {printf "%s", last}' "$WORK/$1"; }
menus_read() { grep -c '^menu-end' "$WORK/$1"; }
entry_id() { last_menu "$1" | awk -v l="$2" '$4 == l {print $3; exit}'; }
menu_event() {  # menu_event <item> <entry id>
  gdbus call --session --dest "$1" --object-path "$MENU_PATH" \
    --method com.canonical.dbusmenu.Event "$2" clicked '<int32 0>' 0 >/dev/null
}
stop_program() {
  call_method QuitApp >/dev/null 2>&1
  wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"
}
menu_visible() { [ -n "$(xdotool search --onlyvisible --name '^Tovanel Quivlet 菜单$' 2>/dev/null)" ]; }

SYNC='{"ready": true, "items": [
  {"id": "/maps", "label": "地图", "active": false, "enabled": true},
  {"id": "/tools", "label": "工具", "active": false, "enabled": true, "children": [
    {"id": "/tools/fonts", "label": "字体_替换", "active": false, "enabled": true},
    {"id": "/tools/vpk", "label": "VPK 工具", "active": true, "enabled": true}]},
  {"id": "/settings", "label": "设置", "active": false, "enabled": false},
  {"id": "/tools/evil", "label": "dropped", "active": false, "enabled": true}],
  "theme": {}}'

# ---- QUIVLET_TRAY_MENU=dbus with a KDE-like host
check "the stand-in watcher runs" start_watcher watcher1.log
check "the program starts with QUIVLET_TRAY_MENU=dbus" \
  start_program dbus QUIVLET_TRAY_RELEASE_SECONDS=-1 QUIVLET_TRAY_MENU=dbus
check "the window appears" wait_for 60 window_visible
check "the tray is set up" wait_for 30 grep -q '\[tray\] ready: StatusNotifierItem' "$WORK/dbus.err"
call_method SyncTrayMenu "$SYNC" >/dev/null
call_method CloseToTray >/dev/null
check "CloseToTray hides the window" wait_for 30 window_gone
check "the icon is registered" wait_for 30 grep -q '^registered ' "$WORK/watcher1.log"
line=$(grep '^registered ' "$WORK/watcher1.log" | tail -1)
check "the item names its D-Bus menu and stays ItemIsMenu false ($line)" \
  sh -c "echo '$line' | grep -q 'ItemIsMenu=false menu=$MENU_PATH '"
ITEM=$(item_name watcher1.log)
check "the host read the menu" wait_for 20 sh -c "[ \$(grep -c '^menu-end' '$WORK/watcher1.log') -ge 1 ]"
layout=$(last_menu watcher1.log | awk '{$3=""; print}')
expected='entry 1  显示主窗口
entry 1  - separator
entry 1  地图
entry 1  工具 submenu
entry 2  字体__替换
entry 2  VPK 工具 active
entry 1  设置 disabled
entry 1  - separator
entry 1  退出'
check "GetLayout: 显示主窗口 first, the synced entries, 退出 last" test "$layout" = "$expected"
[ "$layout" = "$expected" ] || printf 'got:\n%s\n' "$layout"

before=$(menus_read watcher1.log)
call_method SyncTrayMenu '{"ready": true, "items": [
  {"id": "/downloads", "label": "下载", "active": true, "enabled": true},
  {"id": "/", "label": "主页", "active": false, "enabled": true}], "theme": {}}' >/dev/null
check "a new SyncTrayMenu updates the host's menu" \
  wait_for 20 sh -c "[ \$(grep -c '^menu-end' '$WORK/watcher1.log') -gt $before ]"
layout=$(last_menu watcher1.log | awk '{$3=""; print}')
expected='entry 1  显示主窗口
entry 1  - separator
entry 1  下载 active
entry 1  - separator
entry 1  主页
entry 1  - separator
entry 1  退出'
check "the updated layout" test "$layout" = "$expected"
[ "$layout" = "$expected" ] || printf 'got:\n%s\n' "$layout"

ID=$(entry_id watcher1.log 下载)
menu_event "$ITEM" "$ID"
check "a click on 下载 emits window:tray-action with its id" \
  wait_for 20 has_event "$WORK/dbus.events" window:tray-action '"/downloads"'
check "and restores the window" wait_for 30 window_visible
check "and the icon goes away" wait_for 30 grep -q "^unregistered $ITEM" "$WORK/watcher1.log"

call_method CloseToTray >/dev/null
wait_for 30 window_gone
wait_for 30 registered_at_least watcher1.log 2
ITEM=$(item_name watcher1.log)
wait_for 20 sh -c "[ \$(grep -c '^menu-end' '$WORK/watcher1.log') -ge 3 ]"
menu_event "$ITEM" "$(entry_id watcher1.log 退出)"
rc=1
if wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"; then wait "$PROGRAM_PID"; rc=$?; fi
check "a click on 退出 ends the program with exit code 0" test "$rc" -eq 0
stop_pid "$WATCHER_PID"

# ---- a host that passes for GNOME Shell: the D-Bus menu without any setting
ln -s "$(readlink -f "$WATCHER")" "$WORK/gnome-shell"
check "a watcher named gnome-shell runs" start_watcher watcher2.log "$WORK/gnome-shell"
check "the program starts with the default setting" start_program gnome QUIVLET_TRAY_RELEASE_SECONDS=-1
check "its window appears" wait_for 60 window_visible
wait_for 30 grep -q '\[tray\] ready' "$WORK/gnome.err"
call_method SyncTrayMenu "$SYNC" >/dev/null
call_method CloseToTray >/dev/null
check "hidden" wait_for 30 window_gone
check "GNOME Shell's host is given the D-Bus menu" \
  wait_for 30 grep -q "^registered .* menu=$MENU_PATH " "$WORK/watcher2.log"
check "the log names the host" grep -q '\[tray\] the host (gnome-shell) gets the menu over D-Bus' "$WORK/gnome.err"
wait_for 20 grep -q '^menu-end' "$WORK/watcher2.log"
ITEM=$(item_name watcher2.log)
stop_pid "$WATCHER_PID"
check "a KDE-like host taking over while hidden" start_watcher watcher3.log
check "gets the icon again, without the D-Bus menu" \
  wait_for 30 grep -q '^registered .* menu=none ' "$WORK/watcher3.log"
stop_pid "$WATCHER_PID"
check "and GNOME Shell's host coming back gets it with the menu" start_watcher watcher2.log "$WORK/gnome-shell"
wait_for 30 grep -q "^registered .* menu=$MENU_PATH " "$WORK/watcher2.log"
check "whose layout it reads" wait_for 20 grep -q '^menu-end' "$WORK/watcher2.log"
check "the window stayed hidden meanwhile" window_gone
ITEM=$(item_name watcher2.log)
menu_event "$ITEM" "$(entry_id watcher2.log 显示主窗口)"
check "显示主窗口 restores the window" wait_for 30 window_visible
check "without a tray-action event" sh -c "! grep -qx 'event: window:tray-action' '$WORK/gnome.events'"
stop_program

check "the program starts with QUIVLET_TRAY_MENU=own" \
  start_program own QUIVLET_TRAY_RELEASE_SECONDS=-1 QUIVLET_TRAY_MENU=own
wait_for 60 window_visible
wait_for 30 grep -q '\[tray\] ready' "$WORK/own.err"
n=$(registrations watcher2.log)
call_method CloseToTray >/dev/null
wait_for 30 window_gone
check "with own, GNOME Shell's host gets no D-Bus menu" \
  wait_for 30 sh -c "[ \$(grep -c '^registered .* menu=none ' '$WORK/watcher2.log') -ge 1 ]"
check "and hiding worked ($n earlier registrations)" window_gone
stop_program
stop_pid "$WATCHER_PID"

# ---- no watcher, an XEmbed system tray
trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
  --transparent false >"$WORK/trayer.log" 2>&1 &
TRAYER=$!
pids+=($TRAYER)
check "an XEmbed tray runs" wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null && xdotool search --class trayer >/dev/null'
check "the program starts without a watcher" start_program xembed QUIVLET_TRAY_RELEASE_SECONDS=-1
check "its window appears" wait_for 60 window_visible
check "the tray is noticed" wait_for 30 grep -q '\[tray\] an X11 system tray (XEmbed) is available' "$WORK/xembed.err"
call_method CloseToTray >/dev/null
check "CloseToTray hides the window to the system tray" wait_for 30 window_gone
check "the icon is embedded" wait_for 30 grep -q '\[tray\] system tray icon embedded' "$WORK/xembed.err"
# The icon: our program's window docked inside the tray's window.
icon_window() { xdotool search --onlyvisible --name '^Tovanel Quivlet 托盘图标$' 2>/dev/null | head -1; }
check "the icon window is docked" wait_for 20 sh -c "[ -n \"\$(xdotool search --onlyvisible --name '^Tovanel Quivlet 托盘图标\$')\" ]"
read -r IX IY IW IH < <(xwininfo -id "$(icon_window)" 2>/dev/null |
  awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width/ {w=$NF} /Height/ {h=$NF} END {print x, y, w, h}')
check "the icon sits in the tray at the bottom right (${IW:-?}x${IH:-?} at ${IX:-?},${IY:-?})" \
  sh -c "[ '${IX:-0}' -gt 1200 ] && [ '${IY:-0}' -gt 900 ]"
import -window root -crop 200x40+1200+960 "$SHOTS/tray-xembed.png" 2>/dev/null
xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 3
check "a right click opens the program's own menu" wait_for 20 menu_visible
xdotool key Escape
check "Escape closes it" wait_for 20 sh -c '! xdotool search --onlyvisible --name "^Tovanel Quivlet 菜单\$" >/dev/null'
check "the window stays hidden" window_gone
xdotool mousemove $((IX + IW / 2)) $((IY + IH / 2)) click 1
check "a left click restores the window" wait_for 30 window_visible

call_method CloseToTray >/dev/null
wait_for 30 window_gone
wait_for 20 sh -c "[ \$(grep -c 'system tray icon embedded' '$WORK/xembed.err') -ge 2 ]"
stop_pid "$TRAYER"
check "a tray that goes away brings the window back" wait_for 30 window_visible
stop_program

finish "$WORK/dbus.err" "$WORK/watcher1.log" "$WORK/gnome.err" "$WORK/watcher2.log" "$WORK/own.err" "$WORK/xembed.err"
