#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a display (or with
# --headless) it prints the address to open in a browser. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/src/app/tovanel-quivlet "$@"
