#!/usr/bin/env bash
# Resident memory of the program and its web processes, visible and 70 s after hiding
# to the tray (default grace period of 60 s, then the web process is ended). Runs under
# Xvfb with a session bus and the tests' stand-in tray host. Prints both figures, the
# saving and the goal (at least 60 % less while hidden).
# Usage: bench/tray_memory.sh <tovanel-quivlet> <sni_watcher> [seconds after hiding]
set -u
EXE=$1
WATCHER=$2
AFTER=${3:-70}
source "$(dirname "$0")/../tests/desktop/desktop_lib.sh"

start_display 1400x1000
prepare_home
start_bus || { echo "no dbus-daemon"; exit 1; }
start_watcher watcher.log

# Resident set in KiB of a process and all its descendants, with their names; the
# private anonymous part (RssAnon: heaps, JavaScript, caches; no shared libraries) and
# the proportional set (Pss: shared pages divided among the processes that map them, so
# libraries that other programs map too count only in part) are added up beside it.
family_rss() {
  local root=$1 total=0 list=$1 p
  local queue=("$1")
  while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    for c in $(pgrep -P "$p"); do queue+=("$c"); list="$list $c"; done
  done
  local anon_total=0 pss_total=0
  for p in $list; do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
    anon=$(awk '/^RssAnon:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
    printf '  %-22s %8s KiB resident, %8s KiB anonymous, %8s KiB proportional\n' \
      "$(cat /proc/$p/comm 2>/dev/null)" "${rss:-0}" "${anon:-0}" "${pss:-0}" >&2
    total=$((total + ${rss:-0}))
    anon_total=$((anon_total + ${anon:-0}))
    pss_total=$((pss_total + ${pss:-0}))
  done
  echo "$total $anon_total $pss_total"
}

start_program bench || { echo "the program did not start"; exit 1; }
wait_for 60 window_visible || { echo "no window"; exit 1; }
sleep 10  # the interface settles (fonts, first requests) before the first figure
echo "visible:"
read -r visible visible_anon visible_pss < <(family_rss "$PROGRAM_PID")
call_method CloseToTray >/dev/null
wait_for 30 window_gone
sleep "$AFTER"
echo "${AFTER} s after hiding:"
read -r hidden hidden_anon hidden_pss < <(family_rss "$PROGRAM_PID")
pct() { awk -v v="$1" -v h="$2" 'BEGIN {printf "%.1f", (v - h) * 100 / v}'; }
echo "resident:  visible ${visible} KiB, hidden ${hidden} KiB, $(pct "$visible" "$hidden") % less while hidden (goal: at least 60 %)"
echo "anonymous: visible ${visible_anon} KiB, hidden ${hidden_anon} KiB, $(pct "$visible_anon" "$hidden_anon") % less while hidden"
echo "proportional: visible ${visible_pss} KiB, hidden ${hidden_pss} KiB, $(pct "$visible_pss" "$hidden_pss") % less while hidden"
kill -TERM "$PROGRAM_PID"
wait_for 30 sh -c "! kill -0 $PROGRAM_PID 2>/dev/null"
