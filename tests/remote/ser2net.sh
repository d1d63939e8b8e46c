# shellcheck shell=bash disable=SC2034 # sourced: its variables are for the caller
# A real ser2net serving the simulated card bus over Telnet Com Port Control (RFC 2217) on
# 127.0.0.1, for the tests and benchmarks of network ports. Source it, then:
#   cardsim_start CARDSIM DIR [OPTIONS...]  the bus as DIR/bus; SIM_PID, its stderr in DIR/sim.err
#   ser2net_start DEVICE DIR [ACCEPTER]     serve DEVICE on a free port: SER2NET_PID,
#                                           SER2NET_PORT, SER2NET_URL; config and log in DIR;
#                                           ACCEPTER defaults to telnet(rfc2217),tcp
#   ser2net_stop / cardsim_stop             end it by its PID and wait for it
# Every wait is bounded. The caller's EXIT trap should call both stops. SER2NET is the
# program, empty when it is not installed (it lives in /usr/sbin, not always on PATH).
SER2NET=$(command -v ser2net || { [ -x /usr/sbin/ser2net ] && echo /usr/sbin/ser2net; } || true)

remote_alive() { [ -e "/proc/$1" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status" 2>/dev/null; }

# Ends process $1: SIGTERM, then SIGKILL after 2 s (ser2net does not always end on SIGTERM).
remote_end() {
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 20); do remote_alive "$1" || break; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Something listens on 127.0.0.1:$1 (read from the kernel: no tool needed).
remote_listening() {
    grep -q "^ *[0-9]*: 0100007F:$(printf %04X "$1") 00000000:0000 0A " /proc/net/tcp
}

cardsim_start() {
    local cardsim=$1 dir=$2
    shift 2
    "$cardsim" --link "$dir/bus" "$@" >/dev/null 2>"$dir/sim.err" &
    SIM_PID=$!
    for _ in $(seq 50); do [ -e "$dir/bus" ] && return 0; sleep 0.1; done
    echo "cardsim did not come up: $(cat "$dir/sim.err")" >&2
    return 1
}

cardsim_stop() {
    [ -z "${SIM_PID:-}" ] || remote_end "$SIM_PID"
    SIM_PID=
}

# A few random ports, in case another program takes one between the look and ser2net's bind.
ser2net_start() {
    local device=$1 dir=$2 accepter=${3:-telnet(rfc2217),tcp}
    for _ in 1 2 3 4 5; do
        SER2NET_PORT=$((20000 + RANDOM % 30000))
        remote_listening "$SER2NET_PORT" && continue
        cat >"$dir/ser2net.yaml" <<YAML
connection: &bus
  accepter: $accepter,127.0.0.1,$SER2NET_PORT
  connector: serialdev,$device,9600n81,local
YAML
        # -n: in the foreground; -d: its log on standard output; -u: no lock files in /var/lock.
        "$SER2NET" -n -d -u -c "$dir/ser2net.yaml" >"$dir/ser2net.log" 2>&1 &
        SER2NET_PID=$!
        for _ in $(seq 50); do
            grep -q "Unable to startup network port" "$dir/ser2net.log" && break
            if remote_listening "$SER2NET_PORT"; then
                SER2NET_URL="rfc2217://127.0.0.1:$SER2NET_PORT"
                return 0
            fi
            remote_alive "$SER2NET_PID" || break
            sleep 0.1
        done
        ser2net_stop
    done
    echo "ser2net did not start: $(cat "$dir/ser2net.log")" >&2
    return 1
}

ser2net_stop() {
    [ -z "${SER2NET_PID:-}" ] || remote_end "$SER2NET_PID"
    SER2NET_PID=
}
