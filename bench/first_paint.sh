#!/usr/bin/env bash
# Time from start to the interface's first paint in the GTK window under Xvfb: the
# interface asks the hidden window to show itself once its first screen is drawn, so
# the window becoming visible marks the first paint. Runs several times, prints each
# and the median. Usage: bench/first_paint.sh <tovanel-quivlet> [runs]
set -u
EXE=$1
RUNS=${2:-5}
WORK=$(mktemp -d /tmp/quivlet-paint-XXXXXX)
for n in $(seq 150 190); do [ -e "/tmp/.X11-unix/X$n" ] || { D=$n; break; }; done
Xvfb ":$D" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
export DISPLAY=":$D"
for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
eval "$(dbus-launch --sh-syntax)"
export NO_AT_BRIDGE=1
# Nothing answers on this port: start-up requests fail at once and nothing leaves the machine.
export QUIVLET_SERVICE_URL=http://127.0.0.1:9 QUIVLET_UPDATE_URL=http://127.0.0.1:9 QUIVLET_A2S_NETWORK=loopback
times=()
for r in $(seq "$RUNS"); do
  export HOME="$WORK/home$r" XDG_RUNTIME_DIR="$WORK/run$r"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  t0=$(date +%s%N)
  "$EXE" >/dev/null 2>&1 &
  P=$!
  until xdotool search --onlyvisible --name '^Tovanel Quivlet$' >/dev/null 2>&1; do sleep 0.005; done
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 ))
  times+=("$ms")
  echo "run $r: first paint after $ms ms"
  kill -TERM "$P"; wait "$P" 2>/dev/null
done
median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "first paint median: $median ms over $RUNS runs (goal: under 1000 ms, ratio $(awk "BEGIN {printf \"%.2f\", $median/1000}"))"
kill "$DBUS_SESSION_BUS_PID" "$XPID" 2>/dev/null
rm -rf "$WORK"
