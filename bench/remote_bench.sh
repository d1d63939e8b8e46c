#!/usr/bin/env bash
# The figures of a port across the network: a real ser2net on 127.0.0.1 serves the simulated
# bus, beside the same pty opened directly. Prints the medians of RUNS runs (default 15):
# how long the far port takes to follow a rate change, and the latency ser2net adds to each
# exchange with a card. Needs ser2net (scripts/install-deps.sh installs it).
#   bench/remote_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
case $runs in '' | *[!0-9]* | 0) echo "remote_bench.sh: RUNS must be a positive number" >&2; exit 2 ;; esac
[ -x "$build/bench/remote_bench" ] ||
    { echo "remote_bench.sh: $build/bench/remote_bench is missing: build it first" >&2; exit 2; }
echo "ser2net $(PATH=$PATH:/usr/sbin ser2net -v 2>/dev/null | sed 's/^ser2net version //'), $(nproc) processors"
exec "$build/bench/remote_bench" "$runs"
