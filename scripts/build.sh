#!/usr/bin/env bash
# Builds the interface (frontend/dist) and then the executable, tests and benchmarks into build/.
# Usage: scripts/build.sh [extra cmake -D options]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/env.sh
(cd frontend && npm run build)
cmake -S . -B build -G Ninja "$@" >/dev/null
ninja -C build
