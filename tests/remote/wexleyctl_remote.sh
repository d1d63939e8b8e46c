#!/usr/bin/env bash
# wexleyctl on the simulated bus across the network: cardsim on a pty, served by a real
# ser2net over RFC 2217 on 127.0.0.1. The cards must get the same bytes as on a local port.
#   wexleyctl_remote.sh BUILD_TOOLS_DIR
# Exits 77 (skipped) when ser2net is not installed.
set -euo pipefail
tools=$1
# shellcheck source=ser2net.sh
. "$(dirname "$0")/ser2net.sh"
if [ -z "$SER2NET" ]; then
    echo "SKIP: ser2net is not installed (apt-get install ser2net)"
    exit 77
fi
work=$(mktemp -d)
cleanup() {
    ser2net_stop
    cardsim_stop
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- cardsim" >&2
    cat "$work/sim.err" >&2 || true
    echo "--- ser2net" >&2
    cat "$work/ser2net.log" >&2 || true
    exit 1
}

cardsim_start "$tools/cardsim" "$work" --log "$work/received" --report-rate \
    --card 00 --card 01 --card 03 --card 1A || fail "no bus"
ser2net_start "$work/bus" "$work" || fail "no ser2net"
ctl() { "$tools/wexleyctl" --device "$SER2NET_URL" "$@"; }
# Every rate the cards know but 9600, the ones without a termios constant (250000, 750000) too.
rates="1200 2400 4800 19200 38400 57600 115200 250000 500000 750000 1000000"

# printed output (CR dropped) | exit code | arguments
while IFS='|' read -r want code args; do
    rc=0
    # shellcheck disable=SC2086 # the arguments are words
    out=$(ctl $args 2>"$work/stderr" | tr -d '\r'; exit "${PIPESTATUS[0]}") || rc=$?
    { [ "$rc" = "$code" ] && [ "$out" = "$want" ]; } ||
        fail "wexleyctl $args: exit $rc, printed '$out' ($(cat "$work/stderr")); wanted $code, '$want'"
done <<CASES
identified|0|identify
$(for rate in $rates; do echo "ok|0|--card 1A rate $rate"; done)
identified|0|identify
Card 1A Ts-Plexo4 v4.02: show 00 stopped|0|--card 1A status
|1|--card 02 status
CASES
# The far port ran at each new rate, not only the client's idea of it.
for rate in $rates; do
    grep -q "cardsim: line at $rate bit/s" "$work/sim.err" || fail "the pty never ran at $rate"
done

# Card files reach the cards byte for byte: one paced by a 10 ms character delay, one sent
# at once holding every byte value, Telnet's IAC (0xFF) and CR NUL among them.
printf 'SHOW 07\r\nFRAME 1 ch1=255\r\nEND\r\n' >"$work/paced.A00"
{
    printf '\xff\xff\xfa\x2c\x01\xff\xf0\r\0\r\n\rx\xff'
    # shellcheck disable=SC2059 # each byte value is made as its escape
    for i in $(seq 0 255); do printf "\\x$(printf %02x "$i")"; done
} >"$work/bytes.A00"
for file in paced:2 bytes:0; do
    card="$work/${file%%:*}.A00"
    : >"$work/received"
    out=$(ctl send "$card" --delay-index "${file##*:}" 2>"$work/stderr") ||
        fail "send $card: $out ($(cat "$work/stderr"))"
    [ "$out" = Done ] || fail "send $card printed '$out'"
    # A download is "xn", a pause, then the file.
    cmp <(printf xn; cat "$card") <(tail -c $(($(stat -c %s "$card") + 2)) "$work/received") ||
        fail "the cards did not get $card byte for byte: $(od -An -tx1 "$work/received" | head)"
done

# Find Cards over its first probes: 00, 01 and 03 answer, 02 does not; then Ctrl+C.
: >"$work/received"
"$tools/wexleyctl" --device "$SER2NET_URL" find >"$work/found" 2>"$work/stderr" &
find_pid=$!
for _ in $(seq 100); do grep -q "03 Present" "$work/found" && break; sleep 0.1; done
kill -INT "$find_pid"
rc=0
wait "$find_pid" || rc=$?
[ "$rc" = 130 ] || fail "find ended with $rc, wanted 130 after Ctrl+C"
[ "$(head -3 "$work/found" | tr -d '\r')" = "$(printf '00 Present\n01 Present\n03 Present')" ] ||
    fail "find printed '$(cat -v "$work/found")'"
grep -qaF "i00i01i02i03" "$work/received" || fail "the probes were '$(cat -v "$work/received")'"

# The server dies while a command has the port open: each command says the device went and
# fails. The command is held (SIGSTOP) from the card's first byte until the server is gone.
ser2net_stop
cardsim_stop
cardsim_start "$tools/cardsim" "$work" --log "$work/received" --card 1A --reply-delay 1000 ||
    fail "no bus"
printf 'card file\r\n' >"$work/card.A00"
# printed output | exit code | arguments
while IFS='|' read -r want code args; do
    ser2net_start "$work/bus" "$work" || fail "no ser2net"
    : >"$work/received"
    # shellcheck disable=SC2086 # the arguments are words
    ctl $args >"$work/out" 2>"$work/stderr" &
    ctl_pid=$!
    # Up to 10 s: a sanitizer build takes seconds to start and negotiate. Killing the server
    # before the port is open would test a refused open instead.
    for _ in $(seq 5000); do [ -s "$work/received" ] && break; sleep 0.002; done
    [ -s "$work/received" ] || fail "wexleyctl $args: no byte reached the cards in 10 s"
    kill -STOP "$ctl_pid"
    ser2net_stop
    kill -CONT "$ctl_pid"
    rc=0
    wait "$ctl_pid" || rc=$?
    out=$(tr -d '\r' <"$work/out")
    { [ "$rc" = "$code" ] && [ "$out" = "$want" ] &&
        grep -qF "The serial device $SER2NET_URL has gone away" "$work/stderr" &&
        ! grep -q "no answer" "$work/stderr"; } ||
        fail "wexleyctl $args with the server gone: exit $rc, printed '$out', said" \
            "'$(cat "$work/stderr")'; wanted $code, '$want' and the device gone"
done <<CASES
not identified|1|identify
failed|1|--card 1A rate 115200
|1|--card 1A status
DeviceGone|21|send $work/card.A00
|1|--card 1A cmd play
CASES

# A server that cannot control the port (a plain tcp accepter) and says nothing leaves the open
# waiting for its negotiation for up to 1 s: Ctrl+C or SIGTERM ends that wait too, at once. A
# fresh bus, so that no answer the cards gave after a server died waits on the line.
cardsim_stop
cardsim_start "$tools/cardsim" "$work" --card 00 || fail "no quiet bus"
ser2net_start "$work/bus" "$work" tcp || fail "no plain ser2net"
for sig in INT:130 TERM:143; do
    "$tools/wexleyctl" --device "$SER2NET_URL" identify >/dev/null 2>"$work/stderr" &
    ctl_pid=$!
    sleep 0.3
    kill "-${sig%%:*}" "$ctl_pid"
    start=$(date +%s%N)
    rc=0
    wait "$ctl_pid" || rc=$?
    took=$((($(date +%s%N) - start) / 1000000))
    { [ "$rc" = "${sig##*:}" ] && [ "$took" -lt 600 ] &&
        grep -qx "wexleyctl: interrupted" "$work/stderr"; } ||
        fail "SIG${sig%%:*} while the open waited: exit $rc after $took ms," \
            "said '$(cat "$work/stderr")'; wanted ${sig##*:} at once"
done
echo "wexleyctl over ser2net: all passed"
