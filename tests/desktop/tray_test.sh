#!/usr/bin/env bash
# The tray under Xvfb with a session bus of its own and a stand-in StatusNotifierWatcher
# (sni_watcher): the icon exists only while the window is hidden, without ItemIsMenu and
# with the program's icon; ContextMenu opens the program's own menu at the click point,
# which the keyboard works; Activate restores; a restarted watcher gets the icon again;
# a watcher that never comes back brings the window back; without any tray, and without
# a session bus, closing to the tray minimises instead; a second launch restores.
# Usage: tray_test.sh <tovanel-quivlet> <sni_watcher> [screenshot folder]
set -u
EXE=$1
WATCHER=$2
SHOTS=${3:-$(pwd)}
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"

start_display 1400x1000
prepare_home
start_bus || { echo "FAILED: no dbus-daemon"; echo "0 passed, 1 failed"; exit 1; }

sni_call() {  # sni_call <item bus name> <method> <x> <y>
  gdbus call --session --dest "$1" --object-path /StatusNotifierItem \
    --method "org.kde.StatusNotifierItem.$2" "$3" "$4" >/dev/null
}
menu_windows() { xdotool search --onlyvisible --name '^Tovanel Quivlet 菜单$' 2>/dev/null; }
menu_count() { menu_windows | wc -l; }
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }

check "the stand-in watcher runs" start_watcher watcher1.log
check "the program starts" start_program first QUIVLET_TRAY_RELEASE_SECONDS=-1
check "the window appears" wait_for 60 window_visible
WID=$(main_window)
check "the tray is set up" wait_for 30 grep -q '\[tray\] ready: StatusNotifierItem' "$WORK/first.err"
check "no icon while the window is visible" test "$(registrations watcher1.log)" -eq 0

# ---- hide: the icon appears, as a host sees it
call_method CloseToTray >/dev/null
check "CloseToTray hides the window" wait_for 30 window_gone
check "the icon is registered" wait_for 30 grep -q '^registered ' "$WORK/watcher1.log"
line=$(grep '^registered ' "$WORK/watcher1.log" | tail -1)
check "ItemIsMenu is false and no menu is exported ($line)" \
  sh -c "echo '$line' | grep -q 'ItemIsMenu=false menu=none'"
check "the icon carries the program's pixmaps" sh -c "echo '$line' | grep -q 'icons=16x16,22x22,24x24,32x32,48x48,64x64'"
check "the tooltip" sh -c "echo '$line' | grep -qF 'tooltip=Tovanel Quivlet · 单击显示，右键快捷导航'"
ITEM=$(item_name watcher1.log)

# ---- the menu: at the click point, drawn with the synced theme, worked by keyboard
call_method SyncTrayMenu '{"ready": true, "items": [
  {"id": "/maps", "label": "地图", "active": false, "enabled": true},
  {"id": "/tools", "label": "工具", "active": false, "enabled": true, "children": [
    {"id": "/tools/fonts", "label": "字体替换", "active": false, "enabled": true},
    {"id": "/tools/vpk", "label": "VPK 工具", "active": true, "enabled": true}]},
  {"id": "/settings", "label": "设置", "active": false, "enabled": true},
  {"id": "/tools/evil", "label": "dropped", "active": false, "enabled": true}],
  "theme": {"surface": "#1f2328", "text": "#e6e6e6", "muted": "#9aa0a6", "border": "#3a3f45",
    "hover": "#2c3137", "accent": "#3f7d6b", "accentText": "#ffffff", "danger": "#ff6b6b",
    "fontFamily": "Microsoft YaHei UI, sans-serif"}}' >/dev/null
sni_call "$ITEM" ContextMenu 1350 990
check "ContextMenu opens the program's own menu" wait_for 20 sh -c '[ "$(xdotool search --onlyvisible --name "^Tovanel Quivlet 菜单\$" | wc -l)" -eq 1 ]'
MENU=$(menu_windows | head -1)
geo=$(xwininfo -id "$MENU" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width/ {w=$NF} /Height/ {h=$NF} END {print x","y" "w"x"h}')
# 7 rows (show, separator, 3 entries, separator, quit) = 168 + 14; kept 8 px inside the screen.
check "the menu opens upwards from the click, inside the screen (got $geo)" test "$geo" = "1156,808 236x182"
sleep 0.5  # let the first frame land before the picture; the checks above already polled
import -window root -crop 260x200+1146+798 "$SHOTS/tray-menu.png" 2>/dev/null
xdotool key Down Down Right
check "Right opens the submenu" wait_for 20 sh -c '[ "$(xdotool search --onlyvisible --name "^Tovanel Quivlet 菜单\$" | wc -l)" -eq 2 ]'
sleep 0.5
import -window root -crop 500x260+900+798 "$SHOTS/tray-menu-submenu.png" 2>/dev/null
xdotool key Return
check "Return emits window:tray-action with the active entry" wait_for 20 has_event "$WORK/first.events" window:tray-action '"/tools/vpk"'
check "the menu closed" wait_for 20 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Tovanel Quivlet 菜单\$")" ]'
check "a page entry restores the window" wait_for 30 window_visible
check "and the icon goes away" wait_for 30 grep -q "^unregistered $ITEM" "$WORK/watcher1.log"

# ---- Escape closes; a second ContextMenu toggles it off
call_method CloseToTray >/dev/null
wait_for 30 window_gone
wait_for 30 registered_at_least watcher1.log 2
ITEM=$(item_name watcher1.log)
sni_call "$ITEM" ContextMenu 20 20
check "the menu opens at a top-left click too" wait_for 20 sh -c '[ -n "$(xdotool search --onlyvisible --name "^Tovanel Quivlet 菜单\$")" ]'
xdotool key Escape
check "Escape at the root closes the menu" wait_for 20 sh -c '[ -z "$(xdotool search --onlyvisible --name "^Tovanel Quivlet 菜单\$")" ]'
check "the window stays hidden" window_gone

# ---- Activate (left click) restores
sni_call "$ITEM" Activate 10 10
check "Activate restores the window" wait_for 30 window_visible
check "Activate removes the icon" wait_for 30 grep -q "^unregistered $ITEM" "$WORK/watcher1.log"

# ---- a restarted watcher gets the icon again
call_method CloseToTray >/dev/null
wait_for 30 window_gone
wait_for 30 registered_at_least watcher1.log 3
kill "$WATCHER_PID"
wait "$WATCHER_PID" 2>/dev/null
check "a new watcher starts" start_watcher watcher2.log
check "the hidden window's icon registers again" wait_for 30 grep -q '^registered org.kde.StatusNotifierItem' "$WORK/watcher2.log"
check "the window stayed hidden meanwhile" window_gone

# ---- a second launch restores the hidden window
"$EXE" >"$WORK/second.out" 2>"$WORK/second.err" &
SECOND=$!
second_rc=1
if wait_for 60 sh -c "! kill -0 $SECOND 2>/dev/null"; then wait "$SECOND"; second_rc=$?; fi
check "a second launch exits 0" test "$second_rc" -eq 0
check "and brings the hidden window back" wait_for 30 window_visible

# ---- the tray host goes away for good: the window comes back by itself
call_method CloseToTray >/dev/null
wait_for 30 window_gone
kill "$WATCHER_PID"
wait "$WATCHER_PID" 2>/dev/null
check "without its host, the hidden window comes back within seconds" wait_for 30 window_visible

# ---- no tray at all: minimised instead of hidden
call_method CloseToTray >/dev/null
check "without a tray, CloseToTray minimises" wait_for 30 sh -c "[ \"\$(xprop -id $WID WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')\" = Iconic ]"
check "the log says why" grep -q '\[tray\] no notification area: minimising instead of hiding' "$WORK/first.err"

call_method QuitApp >/dev/null
rc=1
if wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"; then wait "$PROGRAM_PID"; rc=$?; fi
check "QuitApp ends the program with exit code 0" test "$rc" -eq 0

# ---- no session bus at all: no tray, single instance still works
rm -rf "$HOME/.local/share/TovanelQuivlet"  # a fresh web view
saved_bus=$DBUS_SESSION_BUS_ADDRESS
unset DBUS_SESSION_BUS_ADDRESS
check "the program starts without a session bus" start_program nobus QUIVLET_TRAY_RELEASE_SECONDS=-1
check "its window appears" wait_for 60 window_visible
WID=$(main_window)
wait_for 30 grep -q '\[tray\] no session bus' "$WORK/nobus.err"
call_method CloseToTray >/dev/null
check "without a bus, CloseToTray minimises" wait_for 30 sh -c "[ \"\$(xprop -id $WID WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')\" = Iconic ]"
"$EXE" >"$WORK/third.out" 2>"$WORK/third.err" &
THIRD=$!
third_rc=1
if wait_for 60 sh -c "! kill -0 $THIRD 2>/dev/null"; then wait "$THIRD"; third_rc=$?; fi
check "without a bus a second launch still finds the first (exit $third_rc)" test "$third_rc" -eq 0
check "and restores its window" wait_for 30 window_visible
export DBUS_SESSION_BUS_ADDRESS=$saved_bus
kill -TERM "$PROGRAM_PID"
wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"

finish "$WORK/first.err" "$WORK/watcher1.log" "$WORK/watcher2.log" "$WORK/nobus.err"
