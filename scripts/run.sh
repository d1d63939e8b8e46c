#!/usr/bin/env bash
# Installs what is needed, builds, starts the simulated card bus (cards 00, 1A and 3F) on a
# pseudo-terminal, maps it as COM120 in the settings and starts WexleyTerm bound to it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target wexleyterm cardsim wexleyctl wexley-settings

runtime=${XDG_RUNTIME_DIR:-/tmp}
link="$runtime/wexley-bus-$(id -u)"
port=120
build/tools/cardsim --link "$link" --card 00 --card 1A --card 3F >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done

build/tools/wexley-settings set "Devices/COM$port" "$link"
build/tools/wexley-settings set Ports/COM "$port"
build/tools/wexley-settings set Ports/Name "$(basename "$link") (COM$port)"

echo "WexleyTerm on the simulated card bus ($link as COM$port): press Status to see card 00."
build/gui/wexleyterm
