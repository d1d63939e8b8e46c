#!/usr/bin/env bash
# Runs a Qt test program on a private Xvfb server (for what only a real X server does, such as
# keyboard indicator events), with its own settings and runtime folders as run_isolated.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
# Sanitizer builds only: D-Bus keeps a buffer to the end under X.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-x11.supp"
bash "$here/run_isolated.sh" "$@"
