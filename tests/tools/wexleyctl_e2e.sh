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
expect() {  # expect WANT_OUTPUT WANT_CODE -- command...
    local want=$1 code=$2; shift 3
    local out rc=0
    out=$("$@" 2>"$work/stderr") || rc=$?
    [ "$rc" = "$code" ] || fail "$* exited $rc, wanted $code ($(cat "$work/stderr"))"
    [ "$out" = "$want" ] || fail "$* printed '$out', wanted '$want'"
}

"$tools/cardsim" --help | grep -q "usage: cardsim" || fail "cardsim --help"
"$tools/wexleyctl" --help | grep -q "usage: wexleyctl" || fail "wexleyctl --help"

bus="$work/bus"
"$tools/cardsim" --link "$bus" --log "$work/received" --card 00 --card 1A:reply=error \
    > "$work/path" 2> "$work/sim.err" &
sim_pid=$!
for _ in $(seq 50); do [ -e "$bus" ] && break; sleep 0.1; done
[ -e "$bus" ] || fail "cardsim did not come up: $(cat "$work/sim.err")"

ctl() { "$tools/wexleyctl" --device "$bus" "$@"; }

expect "identified" 0 -- ctl identify
status=$(ctl --card 1A status)
case "$status" in "Card 1A Ts-Plexo4"*) ;; *) fail "status printed '$status'";; esac
expect "ok" 0 -- ctl --card 1A rate 115200
expect "identified" 0 -- ctl identify   # the close sent a break: the bus is at 9600 again

: > "$work/received"
expect "" 0 -- ctl --card 1A cmd play --mod B
grep -q "t1AB" "$work/received" || fail "play did not reach the bus"
expect "" 2 -- ctl --card 1A cmd stop --mod 5
grep -q "Invalid command modifier." "$work/stderr" || fail "no modifier message"
expect "" 2 -- ctl cmd pause --all
expect "" 2 -- ctl --card 1G status
expect "" 2 -- ctl frobnicate
expect "" 2 -- "$tools/wexleyctl" identify

printf 'card file\r\n\x00\xff' > "$work/card.A00"
expect "Done" 1 -- ctl send "$work/card.A00"
expect "FileNotOpened" 0 -- ctl send "$work/missing.A00"
expect "not identified" 1 -- "$tools/wexleyctl" --device "$work/nothing" identify
grep -q "There is no serial device" "$work/stderr" || fail "no reason for the failed open"
echo "wexleyctl end to end: all passed"
