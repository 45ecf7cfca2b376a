#!/usr/bin/env bash
# Time to interactive of the interface shell in the GTK window under Xvfb, for a user who
# is not signed in: from starting the program until the window is visible (first paint)
# and until the sign-in page's "登录" button is drawn (the session check has answered and
# the form takes input). The button is found by its colour in the default theme at the
# middle of the 1200x800 window. Runs several times and prints each run and the medians.
# Usage: bench/shell_tti.sh <tovanel-quivlet> [runs]
set -u
EXE=$1
RUNS=${2:-5}
WORK=$(mktemp -d /tmp/quivlet-tti-XXXXXX)
for n in $(seq 150 190); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { D=$n; break; }; done
Xvfb ":$D" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=":$D"
for i in $(seq 200); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on :$D"; kill "$XPID"; exit 1; }
eval "$(dbus-launch --sh-syntax)"
xdotool mousemove 1390 990  # keep the pointer off the button
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
unset WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
# The sign-in button's fill in the default theme ("suzhi", light), and under the pointer.
ACCENT='2F6F5E'
ACCENT_HOVER='265C4E'
# Nothing answers on this port: the session check and the sign-in background's record fail
# fast, as they do offline, and nothing leaves the machine.
export QUIVLET_SERVICE_URL=http://127.0.0.1:9 QUIVLET_UPDATE_URL=http://127.0.0.1:9 QUIVLET_A2S_NETWORK=loopback

# The probe starts the program, sees its window mapped from X events and reads one pixel
# every 2 ms: it takes next to no processor time from the program being measured.
PROBE=${TTI_PROBE:-$(dirname "$(readlink -f "$EXE")")/../../bench/bench_tti_probe}
[ -x "$PROBE" ] || { echo "no $PROBE: build the benchmarks first (scripts/build.sh)"; exit 1; }

paint=() tti=()
for r in $(seq "$RUNS"); do
  export HOME="$WORK/home$r" XDG_RUNTIME_DIR="$WORK/run$r"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # The button sits 94 px below the middle of the window, 150 px left of the middle.
  "$PROBE" 'Tovanel Quivlet' -150 94 "$ACCENT,$ACCENT_HOVER" 30 -- "$EXE" >"$WORK/out$r" 2>"$WORK/err$r"
  line=$(grep -E '^shown|never' "$WORK/out$r" | head -1)
  case $line in
    shown*interactive*) ;;
    *) echo "run $r: ${line:-the probe failed} (see $WORK/err$r)"; kill "$XPID" "$DBUS_SESSION_BUS_PID" 2>/dev/null; exit 1 ;;
  esac
  read -r _ p _ i <<<"$line"
  paint+=("$p") tti+=("$i")
  echo "run $r: window shown after $p ms, sign-in page interactive after $i ms"
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${paint[@]}") mi=$(median "${tti[@]}")
echo "first paint median: $mp ms; time to interactive median: $mi ms over $RUNS runs (goal: under 600 ms, ratio $(awk "BEGIN {printf \"%.2f\", $mi/600}"))"
kill "$DBUS_SESSION_BUS_PID" "$XPID" 2>/dev/null
rm -rf "$WORK"
