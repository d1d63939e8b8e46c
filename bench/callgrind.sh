#!/usr/bin/env bash
# Instructions per received byte inside ShowReceived, counted by callgrind.
#   bench/callgrind.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=${1:-build}
bytes=2000000
driver="$build/bench/screen_instr"
[ -x "$driver" ] || { echo "build $driver first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for stream in plain escape long; do
    valgrind --tool=callgrind --callgrind-out-file="$tmp/$stream.out" \
        --toggle-collect='wexley::ScreenEmulation::ShowReceived*' \
        "$driver" "$stream" "$bytes" >/dev/null 2>"$tmp/$stream.log"
    ir=$(grep -E '^(summary|totals):' "$tmp/$stream.out" | head -n 1 | awk '{print $2}')
    awk -v s="$stream" -v ir="$ir" -v n="$bytes" \
        'BEGIN { printf "%-7s %12d instructions for %d bytes: %.1f per byte\n", s, ir, n, ir / n }'
done
