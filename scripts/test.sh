#!/usr/bin/env bash
# Installs what is needed, configures, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage says how long it took, and the run its whole time, so a slow stage shows.
run_start=$SECONDS
stage_start=$SECONDS
stage() {
    local now=$SECONDS
    if [ -n "${stage_name:-}" ]; then
        printf '== %s: %d min %02d s\n' "$stage_name" $(((now - stage_start) / 60)) \
            $(((now - stage_start) % 60))
    fi
    stage_name=$1
    stage_start=$now
    [ -z "$stage_name" ] || printf '== %s\n' "$stage_name"
}
trap 'stage ""; printf "== the whole run: %d min %02d s\n" $(((SECONDS - run_start) / 60)) $(((SECONDS - run_start) % 60))' EXIT

stage "installing what is missing"
bash scripts/install-deps.sh

# The core alone, as a machine without Qt builds it: it must compile and pass its tests.
# Only the core's tests: the tools, the adapters and the runs over ptys and the network are
# built and run in the next stage.
stage "the core alone: build and test"
cmake -S . -B build-core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLEY_WERROR=ON \
    -DWEXLEY_BUILD_GUI=OFF -DWEXLEY_BUILD_BENCH=OFF
cmake --build build-core --target core_tests
ctest --test-dir build-core --output-on-failure -j"$(nproc)" -L core

stage "everything: build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLEY_WERROR=ON
cmake --build build
stage "everything: test"
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The Debian package, build/wexleyterm_<version>_<arch>.deb, and Debian's checks on it: no
# error is allowed (the README says why each warning left is there).
stage "the package and its checks"
cmake --build build --target package
lintian --fail-on error --display-info build/wexleyterm_*.deb

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
stage "sanitizers: build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLEY_WERROR=ON \
    -DWEXLEY_SANITIZE=ON -DWEXLEY_BUILD_BENCH=OFF
cmake --build build-asan
stage "sanitizers: test"
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
