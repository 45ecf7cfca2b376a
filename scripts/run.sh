#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a display (or with
# --headless) it prints the address to open in a browser. Extra arguments go to the program.
#
# When no service is configured (QUIVLET_SERVICE_URL is unset and the build's own address is
# a placeholder), it first starts the local stand-in service on a free loopback port with its
# sample data and a small fleet of sample game servers that answer live queries, points the
# program at it, and says so in one line. The interface then shows "演示数据".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exe=build/src/app/tovanel-quivlet

if [ -n "${QUIVLET_SERVICE_URL:-}" ] || ! "$exe" --help | grep -q '^  service .*(a placeholder'; then
  exec "$exe" "$@"
fi

standin=build/tools/standin/quivlet-standin
out=$(mktemp)
"$standin" --port 0 --demo --game-servers 12 >"$out" 2>/dev/null &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true; rm -f "$out"' EXIT
url=""
for _ in $(seq 100); do
  url=$(sed -n 's/^Quivlet stand-in service listening on //p' "$out")
  [ -n "$url" ] && break
  kill -0 "$standin_pid" 2>/dev/null || { echo "run: the local stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "run: the local stand-in service did not answer" >&2; exit 1; }
echo "No service is configured: using the local stand-in service with sample data at $url (accounts alice / alice-pass)."
# The sample lists name documentation addresses besides the local game servers: live
# queries stay on this machine.
export QUIVLET_SERVICE_URL="$url" QUIVLET_UPDATE_URL="$url/storage" QUIVLET_A2S_NETWORK=loopback
"$exe" "$@"
