#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the real wexleyterm as File > Exit does, whatever it is busy
# with: it exits with status 0, its capture file holds what the cards sent, and the pty it held
# opens for an unprivileged user (no exclusive mode left behind). Under Xvfb and openbox,
# driven with xdotool, on a simulated bus of one card.
#   exit_signals.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- program log" >&2
    tail -20 "$work/program.log" >&2 || true
    exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
key() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
type_text() { xdotool type --delay 120 -- "$1"; sleep 0.3; }
said() { grep -qF -- "$1" "$work/program.log"; }
sent_has() { grep -qaF -- "$1" "$work/sent"; }
received_has() { grep -qaF -- "$1" "$work/received"; }
# A window of the program's beside the main window (a dialog, a box, the progress window).
other_window_up() {
    xdotool search --onlyvisible --pid "$program" 2>/dev/null | grep -qvx "$win"
}
# What the cards put on the line since the capture began, and what the capture holds.
capture_matches() { cmp -s <(tail -c +$((capture_from + 1)) "$work/sent") "$work/capture.txt"; }
# Ended, or a zombie that only waits for our wait.
ended() { [ ! -e "/proc/$1" ] || [ "$(cut -d' ' -f3 "/proc/$1/stat")" = Z ]; }
# Opens the pty read and write as a user without privileges: root would pass TIOCEXCL.
# shellcheck disable=SC2016 # $1 is the inner shell's
opens_for_anyone() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u nobody -- sh -c ': <>"$1"' sh "$1"
    else
        sh -c ': <>"$1"' sh "$1"
    fi
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
# Sanitizer builds only: the program now ends normally, and D-Bus keeps a buffer to the end
# under X.
supp="$(cd "$(dirname "${BASH_SOURCE[0]}")/../gui" && pwd)/lsan-x11.supp"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$supp"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=("$!")
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=("$!")
sleep 1

bus="$work/bus"
settings="$build/tools/wexley-settings"
"$settings" set Devices/COM120 "$bus"
"$settings" set Ports/COM 120
"$settings" set Ports/Name "bus (COM120)"

# A new bus and the program bound to it, capturing to capture.txt; card 00 echoes what is
# typed. The pty is open to everyone, so that only its exclusive mode can refuse an open.
start() {
    rm -f "$work/received" "$work/sent" "$work/capture.txt"
    "$build/tools/cardsim" --link "$bus" --log "$work/received" --sent-log "$work/sent" \
        --card 00 >/dev/null 2>"$work/sim.err" &
    sim=$!
    pids+=("$sim")
    wait_for 5 test -e "$bus" || fail "cardsim did not come up"
    pty=$(readlink -f "$bus")
    chmod 666 "$pty"
    # A shell's background job ignores SIGINT, and the program leaves an ignored signal so.
    env --default-signal=INT,HUP QT_LOGGING_RULES="wexley.status.debug=true" \
        "$build/gui/wexleyterm" >"$work/program.log" 2>&1 &
    program=$!
    pids+=("$program")
    wait_for 15 xdotool search --onlyvisible --name "WexleyTerm" >/dev/null ||
        fail "no main window"
    win=$(xdotool search --onlyvisible --name "WexleyTerm" | head -1)
    xdotool windowactivate --sync "$win"
    wait_for 10 sent_has "Ts-Plexo4" || fail "the window did not bind the bus"
    sleep 0.5
    key alt+k
    wait_for 10 other_window_up || fail "no capture file dialog"
    sleep 0.5
    type_text "$work/capture.txt"
    key Return
    wait_for 5 said "Capturing to $work/capture.txt" || fail "capture did not start"
    capture_from=$(stat -c %s "$work/sent")
    type_text "a00"
    sleep 0.2
    type_text "hello"
    wait_for 5 sent_has "hello" || fail "no echo"
}

# What the program is busy with when the signal comes.
idle() {
    wait_for 5 capture_matches || fail "the echo did not reach the capture file"
}
box_up() {  # the question whether to stop capturing, which its own event loop waits on
    key alt+k
    wait_for 5 other_window_up || fail "no question about the capture"
    sleep 0.5
}
searching() {  # Find Cards, which runs for about a minute unless cancelled
    key alt+f
    wait_for 5 other_window_up || fail "no progress window"
    sleep 1
}

for case in "TERM idle" "INT box_up" "HUP searching"; do
    read -r signal busy <<<"$case"
    echo "SIG$signal while $busy" >&2
    start
    "$busy"
    kill -s "$signal" "$program"
    wait_for 10 ended "$program" || fail "SIG$signal while $busy: the program did not end"
    status=0
    wait "$program" || status=$?
    [ "$status" = 0 ] || fail "SIG$signal while $busy: exit status $status"
    if [ "$busy" = searching ]; then
        received_has "iFF" && fail "SIG$signal while $busy: the search ran on to the end"
    else
        capture_matches ||
            fail "SIG$signal while $busy: the capture differs from what the cards sent"
    fi
    opens_for_anyone "$pty" || fail "SIG$signal while $busy: the port stays locked"
    kill "$sim"
    wait "$sim" 2>/dev/null || true
done
echo "exit on signals: all passed" >&2
