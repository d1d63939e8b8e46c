#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) and runs one of them.
#   fuzz/run.sh [SECONDS] [TARGET]      defaults: 600 seconds, screen_fuzz
# Targets: screen_fuzz, link_fuzz, telnet_fuzz.
# New inputs that raise coverage are kept in fuzz/corpus/<target>; crashes land in
# fuzz/artifacts/ and belong in a regression test.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
target=${2:-screen_fuzz}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DWEXLEY_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "$target"
corpus="fuzz/corpus/${target%_fuzz}"
mkdir -p "$corpus" fuzz/artifacts
exec build-fuzz/fuzz/"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix=fuzz/artifacts/ -print_final_stats=1 "$corpus"
