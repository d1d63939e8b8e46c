#!/usr/bin/env bash
# wexleyctl against servers that misbehave, as a script would meet them: bounded memory,
# no byte to a plain TCP port, a prompt end on Ctrl+C, and the truth about what was not sent.
#   wexleyctl_hostile.sh BUILD_TOOLS_DIR HOSTILE_SERVER
set -euo pipefail
tools=$1
hostile=$2
work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts a server in MODE; sets PORT.
serve() {
    rm -f "$work/server"
    "$hostile" "$1" 10 >"$work/server" &
    server_pid=$!
    for _ in $(seq 100); do [ -s "$work/server" ] && break; sleep 0.02; done
    PORT=$(head -n1 "$work/server")
    [ -n "$PORT" ] || fail "the $1 server did not start"
}
# What the server received, once the client has gone: sets GOT to "wire N data M".
received() {
    wait "$server_pid" || true
    server_pid=
    GOT=$(sed -n 2p "$work/server")
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# exec: a background run must be the tool itself, for its memory and its signals.
ctl() { exec "$tools/wexleyctl" --device "rfc2217://127.0.0.1:$PORT" "$@"; }

# Option offers without end, and not a byte read: the answers must not pile up in memory.
serve offers
(ctl identify >"$work/out" 2>"$work/err") &
pid=$!
peak=0
start=$(now_ms)
while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - start)) -lt 4000 ]; do
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    [ "${rss:-0}" -gt "$peak" ] && peak=$rss
    sleep 0.05
done
rc=0
wait "$pid" || rc=$?
echo "option flood: peak RSS $((peak / 1024)) MB, exit $rc: $(cat "$work/err")"
[ "$peak" -lt $((64 * 1024)) ] || fail "wexleyctl grew to $((peak / 1024)) MB under an option flood"
# Whichever bound comes first: the kernel's buffer may take our answers for a while.
{ [ "$rc" = 1 ] && grep -Eq "takes nothing we send|no answer to the negotiation" "$work/err"; } ||
    fail "option flood: exit $rc, said '$(cat "$work/err")'"
received

# A plain TCP port in front of a bus: every byte would reach the cards.
serve plain
rc=0
(ctl identify >"$work/out" 2>"$work/err") || rc=$?
received
[ "$GOT" = "wire 0 data 0" ] || fail "a plain TCP port received bytes: $GOT"
{ [ "$rc" = 1 ] && grep -q "does not speak RFC 2217 (Telnet Com Port Control)" "$work/err" &&
    grep -q "telnet(rfc2217)" "$work/err"; } ||
    fail "plain TCP: exit $rc, said '$(cat "$work/err")'"

# Ctrl+C while the server keeps the negotiation waiting.
serve mute
(ctl identify >"$work/out" 2>"$work/err") &
pid=$!
sleep 1.5
kill -INT "$pid"
sent=$(now_ms)
rc=0
wait "$pid" || rc=$?
took=$(($(now_ms) - sent))
echo "Ctrl+C during the open: exit $rc after $took ms"
[ "$rc" = 130 ] || fail "Ctrl+C during the open: exit $rc, said '$(cat "$work/err")'"
[ "$took" -lt 1000 ] || fail "Ctrl+C during the open took $took ms"
received

# The server suspends our output and never resumes: the command did not go, and says so.
serve suspend
rc=0
(ctl --card 1A cmd play >"$work/out" 2>"$work/err") || rc=$?
received
[[ "$GOT" == *" data 0" ]] || fail "the command went out while suspended: $GOT"
{ [ "$rc" = 1 ] && grep -q "not sent" "$work/err"; } ||
    fail "suspended cmd: exit $rc, said '$(cat "$work/err")'"
echo "wexleyctl against hostile servers: all passed"
