#!/usr/bin/env bash
# Size of the interface shell as the window loads it: the JavaScript and CSS of the main
# page (index.html and the files it references), raw and gzip-compressed (level 9, as a
# server would send it). Builds the interface first unless --no-build is given.
# Usage: bench/shell_size.sh [--no-build]
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DIST="$ROOT/frontend/dist"
if [ "${1:-}" != "--no-build" ]; then
  (cd "$ROOT/frontend" && npm run build --silent >/dev/null)
fi
# Files the main page loads: its scripts, preloaded modules and style sheets.
files=$(grep -oE '(src|href)="/assets/[^"]+\.(js|css)"' "$DIST/index.html" | sed -E 's/.*="\/(.*)"/\1/' | sort -u)
js_raw=0 js_gz=0 css_raw=0 css_gz=0
for f in $files; do
  raw=$(stat -c %s "$DIST/$f")
  gz=$(gzip -9 -c "$DIST/$f" | wc -c)
  printf '%-40s %8d B  gzip %7d B\n' "$f" "$raw" "$gz"
  case $f in
    *.js) js_raw=$((js_raw + raw)) js_gz=$((js_gz + gz)) ;;
    *.css) css_raw=$((css_raw + raw)) css_gz=$((css_gz + gz)) ;;
  esac
done
total=$((js_gz + css_gz))
awk -v jr="$js_raw" -v jg="$js_gz" -v cr="$css_raw" -v cg="$css_gz" -v t="$total" 'BEGIN {
  printf "JavaScript: %.1f KiB, gzip %.1f KiB\n", jr / 1024, jg / 1024
  printf "CSS:        %.1f KiB, gzip %.1f KiB\n", cr / 1024, cg / 1024
  printf "shell total gzip: %.1f KiB (goal: under 150 KiB, ratio %.2f)\n", t / 1024, t / 1024 / 150
}'
