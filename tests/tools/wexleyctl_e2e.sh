#!/usr/bin/env bash
# wexleyctl against the cardsim command over a real pty, as a script would use them.
#   wexleyctl_e2e.sh BUILD_TOOLS_DIR
set -euo pipefail
tools=$1
work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

"$tools/cardsim" --help | grep -q "usage: cardsim" || fail "cardsim --help"
"$tools/wexleyctl" --help | grep -q "usage: wexleyctl" || fail "wexleyctl --help"
# The exit statuses: --help lists every one the tool can give (a download's result among them,
# the newest too), and the README's table says the same.
help_table=$("$tools/wexleyctl" --help | sed -nE 's/^ +([0-9]+)  (.+)$/\1 \2/p')
for code in 0 1 2 10 12 13 14 15 16 17 18 19 20 21 22 130 143; do
    grep -q "^$code " <<<"$help_table" || fail "wexleyctl --help does not list exit status $code"
done
readme_table=$(sed -nE 's/^\| ([0-9]+) \| (.+) \|$/\1 \2/p' "$(dirname "$0")/../../README.md")
[ "$readme_table" = "$help_table" ] ||
    fail "the README's exit statuses differ from --help's: $(diff <(echo "$readme_table") \
        <(echo "$help_table"))"

bus="$work/bus"
"$tools/cardsim" --link "$bus" --log "$work/received" --card 00 --card 1A:reply=error \
    > "$work/path" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 50); do [ -e "$bus" ] && break; sleep 0.1; done
[ -e "$bus" ] || fail "cardsim did not come up: $(cat "$work/sim.err")"

printf 'card file\r\n\x00\xff' > "$work/card.A00"
rates="1200 2400 4800 9600 19200 38400 57600 115200 250000 500000 750000 1000000"

# One case a line, run in order against the same bus:
#   printed output | exit code | text wanted on stderr (or -) | bytes the cards must get last (or -) | arguments
# @bus stands for --device <the bus>.
cases=$(cat <<EOF
identified|0|-|-|@bus identify
|2|the cards have no code for 300 bit/s; they know $rates|-|@bus --card 1A rate 300
ok|0|-|-|@bus --card 1A rate 115200
identified|0|-|-|@bus identify
|0|-|t1AB|@bus --card 1A cmd play --mod B
|2|Invalid command modifier.|-|@bus --card 1A cmd stop --mod 5
|2|-|-|@bus cmd pause --all
|0|ECHO OFF goes to all cards|b|@bus --card 1A cmd echo-off
|0|-|b|@bus cmd echo-off --all
|1|no answer from card 2B|i2B|@bus --card 2B status
|2|-|-|@bus --card 1G status
|2|-|-|@bus frobnicate
|2|--device is required|-|identify
Done|0|-|-|@bus send $work/card.A00
FileNotOpened|10|-|-|@bus send $work/missing.A00
not identified|1|There is no serial device|-|--device $work/nothing identify
PortClosed|16|There is no serial device|-|--device $work/nothing send $work/card.A00
not identified|1|There is no serial device rfc2217://rack: bad address: no port after the host.|-|--device rfc2217://rack identify
not identified|1|The serial device rfc2217://127.0.0.1:1 could not be opened: connection refused.|-|--device rfc2217://127.0.0.1:1 identify
EOF
)
while IFS='|' read -r want code err last args; do
    # shellcheck disable=SC2086 # the arguments are words
    set -- ${args//@bus/--device $bus}
    : > "$work/received"
    rc=0
    out=$("$tools/wexleyctl" "$@" 2>"$work/stderr") || rc=$?
    [ "$rc" = "$code" ] || fail "wexleyctl $* exited $rc, wanted $code ($(cat "$work/stderr"))"
    [ "$out" = "$want" ] || fail "wexleyctl $* printed '$out', wanted '$want'"
    [ "$err" = - ] || grep -qF -- "$err" "$work/stderr" ||
        fail "wexleyctl $* said '$(cat "$work/stderr")', wanted '$err'"
    [ "$last" = - ] || [ "$(tail -c ${#last} "$work/received")" = "$last" ] ||
        fail "wexleyctl $*: the cards got '$(cat -v "$work/received")', wanted '$last' last"
done <<< "$cases"

# type: a text as typed keys, line ends as asked; what Windows-1252 lacks is named, left out.
printf 'i00\nu\xe4\xb8\xad\n' > "$work/typed.txt"
: > "$work/received"
"$tools/wexleyctl" --device "$bus" type "$work/typed.txt" --eol crlf --line-delay 20 \
    2>"$work/stderr" || fail "type exited $? ($(cat "$work/stderr"))"
cmp -s <(printf 'i00\r\nu\r\n') <(tail -c 8 "$work/received") ||
    fail "type: the cards got '$(cat -v "$work/received")'"
grep -qF "which has no U+4E2D; left out" "$work/stderr" || fail "type said '$(cat "$work/stderr")'"
printf 'ab' | "$tools/wexleyctl" --device "$bus" type - || fail "type from standard input"
[ "$(tail -c 2 "$work/received")" = ab ] || fail "type -: the cards got '$(cat -v "$work/received")'"
rc=0
"$tools/wexleyctl" --device "$bus" type - --eol cr-lf </dev/null 2>/dev/null || rc=$?
[ "$rc" = 2 ] || fail "type with a bad --eol exited $rc"

# listen: what crosses a bus in time-stamped frames, without one byte written (the cards log
# every byte they receive).
"$tools/cardsim" --link "$work/flooding" --log "$work/heard" --card 00 --flood 200 \
    >/dev/null 2>&1 &
flood_pid=$!
for _ in $(seq 50); do [ -e "$work/flooding" ] && break; sleep 0.1; done
heard=$("$tools/wexleyctl" --device "$work/flooding" listen --seconds 1) ||
    fail "listen exited $?"
kill "$flood_pid"
wait "$flood_pid" 2>/dev/null || true
grep -qE '^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} \S+ Card 00: show' <<<"$heard" ||
    fail "listen printed '$heard'"
[ ! -s "$work/heard" ] || fail "listen wrote to the bus: '$(cat -v "$work/heard")'"

# find on a port that will not open says why in one line, nothing more.
for nothing in "$work/nothing" rfc2217://127.0.0.1:1; do
    rc=0
    out=$("$tools/wexleyctl" --device "$nothing" find 2>"$work/stderr") || rc=$?
    { [ "$rc" = 1 ] && [ -z "$out" ] && [ "$(wc -l <"$work/stderr")" = 1 ]; } ||
        fail "find on $nothing: exit $rc, printed '$out', said '$(cat "$work/stderr")'"
done

# Status into a pipe: the card's bytes exactly; on a terminal: control bytes made visible.
"$tools/wexleyctl" --device "$bus" --card 1A status > "$work/status"
printf 'Card 1A Ts-Plexo4 v4.02: show 00 playing\r\n' | cmp -s - "$work/status" ||
    fail "status into a pipe printed '$(cat -v "$work/status")'"
script -qec "'$tools/wexleyctl' --device '$bus' --card 1A status" /dev/null > "$work/tty" ||
    fail "status on a terminal exited $?"
grep -qF 'Card 1A Ts-Plexo4 v4.02: show 00 playing\x0d\x0a' "$work/tty" ||
    fail "status on a terminal printed '$(cat -v "$work/tty")'"
if tr -d '\r\n' < "$work/tty" | grep -q '[^[:print:]]'; then
    fail "status on a terminal let control bytes through: '$(cat -v "$work/tty")'"
fi
# Ctrl+C or SIGTERM in the middle of a long wait on the line: the command ends within about a
# second, says why, exits as shells expect, and the port is free for the next command.
for sig in INT:130 TERM:143; do
    rc=0
    "$tools/wexleyctl" --device "$bus" find > "$work/find" 2> "$work/stderr" &
    ctl_pid=$!
    sleep 1
    kill "-${sig%%:*}" "$ctl_pid"
    start=$(date +%s%N)
    wait "$ctl_pid" || rc=$?
    took=$((($(date +%s%N) - start) / 1000000))
    [ "$rc" = "${sig##*:}" ] || fail "SIG${sig%%:*} during find: exit $rc, wanted ${sig##*:}"
    [ "$took" -lt 1500 ] || fail "SIG${sig%%:*} during find: took $took ms to end"
    grep -qx "wexleyctl: interrupted" "$work/stderr" ||
        fail "SIG${sig%%:*} during find said '$(cat "$work/stderr")'"
    out=$("$tools/wexleyctl" --device "$bus" identify 2>&1) ||
        fail "the port was not free after SIG${sig%%:*}: $out"
done

# The device goes away while a command has it open: each command says so and fails. The
# command is held (SIGSTOP) from the card's first byte until the simulator has vanished, so the
# rest of it meets a device that has gone.
kill "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=
# printed output | exit code | arguments
while IFS='|' read -r want code args; do
    rm -f "$bus"
    : >"$work/received"
    "$tools/cardsim" --link "$bus" --log "$work/received" --card 1A --reply-delay 1000 \
        --vanish-after 1 >/dev/null 2>"$work/sim.err" &
    sim_pid=$!
    for _ in $(seq 50); do [ -e "$bus" ] && break; sleep 0.1; done
    # shellcheck disable=SC2086 # the arguments are words
    "$tools/wexleyctl" --device "$bus" $args >"$work/out" 2>"$work/stderr" &
    ctl_pid=$!
    for _ in $(seq 500); do [ -s "$work/received" ] && break; sleep 0.002; done
    kill -STOP "$ctl_pid"
    wait "$sim_pid" || true
    sim_pid=
    kill -CONT "$ctl_pid"
    rc=0
    wait "$ctl_pid" || rc=$?
    out=$(cat "$work/out")
    { [ "$rc" = "$code" ] && [ "$out" = "$want" ] &&
        grep -qF "The serial device $bus has gone away" "$work/stderr" &&
        ! grep -q "no answer" "$work/stderr"; } ||
        fail "wexleyctl $args on a vanishing bus: exit $rc, printed '$out', said" \
            "'$(cat "$work/stderr")'; wanted $code, '$want' and the device gone"
done <<CASES
not identified|1|identify
failed|1|--card 1A rate 115200
|1|--card 1A status
DeviceGone|21|send $work/card.A00
|1|--card 1A cmd play
CASES
echo "wexleyctl end to end: all passed"
