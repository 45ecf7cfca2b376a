#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: C++ unit, conformance and
# integration tests, the interface's unit tests, browser tests in headless Chromium
# and window tests under Xvfb, all through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
source scripts/env.sh
ctest --test-dir build --output-on-failure -j2 --timeout 600 "$@"
