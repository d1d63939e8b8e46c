#!/usr/bin/env bash
# Runs a Qt test program on a private Xvfb server (for what only a real X server does, such as
# keyboard indicator events), with its own settings and runtime folders as run_isolated.sh.
#   run_under_x.sh [--wm] PROGRAM [ARGS...]
# --wm also starts openbox: without a window manager no window becomes active, so keyboard
# shortcuts never fire.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wm=false
if [ "${1:-}" = --wm ]; then
    wm=true
    shift
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait "${pids[@]}" 2>/dev/null || true; rm -f "$fifo"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
pids+=("$!")
read -r display <"$fifo"
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
if $wm; then
    # Until openbox has claimed the screen and says it can activate a window, nothing can be
    # made active. An openbox that died or never got there is started again, saying why.
    wmlog=$(mktemp)
    pids+=(0)
    for attempt in 1 2 3; do
        openbox --sm-disable >"$wmlog" 2>&1 &
        wm_pid=$!
        pids[-1]=$wm_pid
        ready=false
        for _ in $(seq 100); do
            if xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; then
                ready=true
                break
            fi
            kill -0 "$wm_pid" 2>/dev/null || break
            sleep 0.1
        done
        $ready && break
        echo "run_under_x.sh: openbox not ready (try $attempt): $(cat "$wmlog")" >&2
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    done
    rm -f "$wmlog"
fi
# Sanitizer builds only: D-Bus keeps a buffer to the end under X.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan-x11.supp"
bash "$here/run_isolated.sh" "$@"
