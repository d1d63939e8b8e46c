#!/usr/bin/env bash
# Installs what is needed, configures, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# The core alone, as a machine without Qt builds it: it must compile and pass its tests.
cmake -S . -B build-core -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLEY_WERROR=ON \
    -DWEXLEY_BUILD_GUI=OFF -DWEXLEY_BUILD_BENCH=OFF
cmake --build build-core
ctest --test-dir build-core --output-on-failure -j"$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLEY_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The Debian package, build/wexleyterm_<version>_<arch>.deb, and Debian's checks on it: no
# error is allowed (the README says why each warning left is there).
cmake --build build --target package
lintian --fail-on error --display-info build/wexleyterm_*.deb

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEXLEY_WERROR=ON \
    -DWEXLEY_SANITIZE=ON -DWEXLEY_BUILD_BENCH=OFF
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
