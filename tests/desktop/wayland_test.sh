#!/usr/bin/env bash
# The program in a Wayland session, on a headless sway (wlroots, with layer shell and
# XWayland): with both an X server and Wayland it runs its window through XWayland; with
# Wayland alone its tray menu and notification window are layer surfaces placed where
# they belong (checked on grim screenshots). Skipped (exit 77) without sway and grim.
# sway refuses to run as root: run as root, the test runs itself as "nobody".
# Usage: wayland_test.sh <tovanel-quivlet> <sni_watcher> [screenshot folder]
set -u
EXE=$(readlink -f "$1")
WATCHER=$(readlink -f "$2")
SHOTS=${3:-$(pwd)}
for tool in sway grim Xwayland convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ "$(id -u)" -eq 0 ]; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  for f in "$EXE" "$WATCHER"; do
    as_nobody test -x "$f" || { echo "skipped: user nobody cannot run $f"; exit 77; }
  done
  mkdir -p "$SHOTS" && chmod 777 "$SHOTS"
  exec setpriv --reuid=65534 --regid=65534 --clear-groups --reset-env \
    env PATH="$PATH" bash "$(readlink -f "$0")" "$EXE" "$WATCHER" "$SHOTS"
fi
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"
prepare_home
unset DISPLAY

# ---- a headless sway with XWayland
SWAY_RUN="$WORK/sway-run"
mkdir -p "$SWAY_RUN" && chmod 700 "$SWAY_RUN"
cat >"$WORK/sway.conf" <<CONF
output HEADLESS-1 resolution 1280x800
xwayland enable
exec sh -c 'echo "\$DISPLAY" > $WORK/sway-display'
CONF
env XDG_RUNTIME_DIR="$SWAY_RUN" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman sway -c "$WORK/sway.conf" >"$WORK/sway.log" 2>&1 &
pids+=($!)
if ! wait_for 20 test -S "$SWAY_RUN/wayland-1" || ! wait_for 20 test -s "$WORK/sway-display"; then
  echo "skipped: sway did not start"; tail -5 "$WORK/sway.log"; exit 77
fi
WL="$SWAY_RUN/wayland-1"
XW=$(cat "$WORK/sway-display")
start_bus || { echo "FAILED: no dbus-daemon"; echo "0 passed, 1 failed"; exit 1; }
"$WATCHER" >"$WORK/watcher.log" 2>&1 &
pids+=($!)
wait_for 20 grep -qx ready "$WORK/watcher.log"
pixel() { convert "$1" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$2+$3" info: 2>/dev/null; }
light() { local p; p=$(pixel "$@"); [ "${p%%,*}" -ge 200 ] 2>/dev/null; }
shoot() { WAYLAND_DISPLAY="$WL" grim "$SHOTS/$1" && echo "$SHOTS/$1"; }

# ---- Wayland and XWayland: the window goes through XWayland
check "the program starts with both displays" \
  start_program both DISPLAY="$XW" WAYLAND_DISPLAY="$WL" QUIVLET_TRAY_RELEASE_SECONDS=-1
check "its window is an X11 window (XWayland)" wait_for 60 sh -c "DISPLAY=$XW xdotool search --onlyvisible --name '^Tovanel Quivlet\$' >/dev/null"
call_method QuitApp >/dev/null
wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"

# ---- Wayland alone: layer surfaces
check "the program starts with Wayland alone" \
  start_program wl WAYLAND_DISPLAY="$WL" QUIVLET_TRAY_RELEASE_SECONDS=-1
check "the tray is set up" wait_for 60 grep -q '\[tray\] ready' "$WORK/wl.err"
call_method SyncTrayMenu '{"ready": true, "items": [{"id": "/maps", "label": "地图", "active": false, "enabled": true}], "theme": {}}' >/dev/null
call_method CloseToTray >/dev/null
wait_for 30 grep -q '^registered ' "$WORK/watcher.log"
check "with layer shell, the host is left to call ContextMenu (no D-Bus menu)" \
  grep -q '^registered .* menu=none ' "$WORK/watcher.log"
sleep 1
before=$(shoot wayland-hidden.png)
ITEM=$(grep -o 'org.kde.StatusNotifierItem-[0-9]*-[0-9]*' "$WORK/watcher.log" | tail -1)
gdbus call --session --dest "$ITEM" --object-path /StatusNotifierItem \
  --method org.kde.StatusNotifierItem.ContextMenu 1200 780 >/dev/null
sleep 2
menu=$(shoot wayland-menu.png)
# 1280x800 screen, click at (1200, 780): the 236-pixel panel is kept 8 pixels inside the
# right edge (x 1036-1272) and opens upwards, ending at the click (y up to 780).
check "the menu panel is drawn left of the click, inside the screen" \
  sh -c "light() { p=\$(convert '$menu' -format '%[fx:int(255*r)]' -crop 1x1+\$1+\$2 info:); [ \"\$p\" -ge 200 ]; }; light 1100 770 && light 1266 700 && ! light 1030 770 && ! light 1275 770"
check "where it was not before" sh -c "p=\$(convert '$before' -format '%[fx:int(255*r)]' -crop 1x1+1100+770 info:); [ \"\$p\" -lt 200 ]"
call_method SyncTrayMenu '{"ready": false, "items": [], "theme": {}}' >/dev/null  # closes the menu
sleep 1
call_method PushDesktopNotification '{"id": "n1", "title": "下载完成", "message": "layer shell", "durationMs": 30000, "kind": "success"}' >/dev/null
sleep 4
note=$(shoot wayland-notification.png)
# 400 pixels wide, 8 pixels from the right and bottom edges of the output.
check "the notification card is at the bottom right" \
  sh -c "light() { p=\$(convert '$note' -format '%[fx:int(255*r)]' -crop 1x1+\$1+\$2 info:); [ \"\$p\" -ge 200 ]; }; light 1150 740 && light 900 740 && ! light 860 740 && ! light 1150 600"
call_method QuitApp >/dev/null
wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"

finish "$WORK/both.err" "$WORK/wl.err" "$WORK/watcher.log" "$WORK/sway.log"
