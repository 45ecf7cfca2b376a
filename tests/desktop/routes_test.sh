#!/usr/bin/env bash
# Every route of the interface in the real GTK window (WebKitGTK, not Chromium) under Xvfb.
# The routes are read from the route records (frontend/src/features/*/routes.ts, the folders
# the route table itself reads), so a new page is covered without editing this test: a
# parameter gets a sample value, ":toolId" every tool id of features/tools/tools.ts and one
# unknown id. Each route is opened the way a notification opens its target (the page
# navigates on "notification:navigate" with a path); the page's console is logged
# (QUIVLET_CONSOLE_LOG; WebKit writes it to the standard error of the program, whose web
# process inherits it) and any error there, an uncaught exception or an unhandled promise
# rejection, fails the route. Failed network loads of the offline service are not page errors.
# Usage: routes_test.sh <tovanel-quivlet executable> <frontend source folder> [screenshot folder]
set -u
EXE=$1
FRONTEND=$2
SHOTS=${3:-$(pwd)}
mkdir -p "$SHOTS"
source "$(dirname "$0")/desktop_lib.sh"  # check, wait_for, pids and WORK cleaned up at exit

mapfile -t ROUTES < <(python3 - "$FRONTEND/src/features" <<'PY'
import glob, os, re, sys
features = sys.argv[1]
paths = []
for f in sorted(glob.glob(os.path.join(features, '*', 'routes.ts'))):
    if os.path.basename(os.path.dirname(f)).startswith('_'):
        continue
    paths += re.findall(r"\bpath:\s*'([^']*)'", open(f, encoding='utf-8').read())
tools = re.findall(r"\{\s*id:\s*'([^']+)'", open(os.path.join(features, 'tools', 'tools.ts'), encoding='utf-8').read())
for p in paths:
    if ':toolId' in p:
        for t in tools + ['no-such-tool']:
            print(p.replace(':toolId', t))
    else:
        print(re.sub(r':(\w+)', r'sample-\1', p))
PY
)
check "the route records list the pages (${#ROUTES[@]} routes)" test "${#ROUTES[@]}" -ge 18

start_display 1400x1000
prepare_home
start_bus
check "the program starts" start_program routes QUIVLET_CONSOLE_LOG=1
check "the window appears" wait_for 60 window_visible
# The offline service makes the start-up checks log warnings: the console reaches stdout.
check "the page's console is logged" wait_for 30 grep -q 'CONSOLE ' "$WORK/routes.err"

# "游客模式" on the sign-in card, so the screenshots show the pages rather than the sign-in
# cover (the pages mount under it either way).
sleep 8
xdotool mousemove --window "$(main_window)" 715 545 click 1 2>/dev/null

page_errors() {  # page_errors <first line>: console errors from that line of the log on
  # WebKit's lines: "[<script>:<line>:<col>: ]CONSOLE [<source> ]<level> <message>". The
  # offline service sits on port 9, which WebKit refuses to fetch: that is not a page error.
  tail -n +"$1" "$WORK/routes.err" | grep -a -E 'CONSOLE ([A-Z-]+ )?ERROR ' |
    grep -a -v -E 'CONSOLE NETWORK ERROR|Not allowed to use restricted network port|Failed to load resource|Could not connect|Connection refused'
}
navigations() { grep -c -x 'event: notification:navigate' "$WORK/routes.events"; }

n=0
for route in "${ROUTES[@]}"; do
  n=$((n + 1))
  from=$(($(wc -l <"$WORK/routes.err") + 1))
  seen=$(navigations)
  call_method OpenNotificationTarget "$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$route")" >/dev/null
  wait_for 10 sh -c "[ \$(grep -c -x 'event: notification:navigate' '$WORK/routes.events') -gt $seen ]"
  sleep 2  # the page's chunk loads, mounts and makes its first calls
  errors=$(page_errors "$from")
  check "route $route opens without a page error${errors:+: $errors}" test -z "$errors"
  wid=$(main_window)
  [ -n "$wid" ] && import -window "$wid" "$SHOTS/route-$(printf %02d "$n")-$(echo "$route" | tr -c 'A-Za-z0-9-' '_').png" 2>/dev/null
done
check "every route was sent to the page" test "$(navigations)" -ge "${#ROUTES[@]}"
check "no page error at all" test -z "$(page_errors 1)"

finish "$WORK/routes.err"
