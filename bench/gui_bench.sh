#!/usr/bin/env bash
# The terminal window's figures over a pty fed by cardsim, polling every millisecond:
# absorption without pacing, processor time at 100,000 bytes/s, idle cost, memory with a
# full screen. Each figure is the median of RUNS runs (default 3), processor time not wall
# time. Runs offscreen, and under Xvfb too when it is installed (adding the X server's time).
#   bench/gui_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# run PLATFORM FLOOD SECONDS -> the bench's key/value lines, plus x_cpu_percent under Xvfb
run() {
    local platform=$1 flood=$2 seconds=$3 link="$work/bus"
    local flooding=(--flood "$flood")
    [ "$flood" = none ] && flooding=()
    "$build/tools/cardsim" --link "$link" "${flooding[@]}" --card 00 >/dev/null 2>&1 &
    local sim=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    local xbefore=0
    [ -n "${XVFB_PID:-}" ] && xbefore=$(awk '{print $14+$15}' /proc/"$XVFB_PID"/stat)
    QT_QPA_PLATFORM=$platform "$build/bench/gui_bench" "$link" "$seconds"
    if [ -n "${XVFB_PID:-}" ]; then
        local xafter tick
        xafter=$(awk '{print $14+$15}' /proc/"$XVFB_PID"/stat)
        tick=$(getconf CLK_TCK)
        awk -v a="$xbefore" -v b="$xafter" -v t="$tick" -v s="$seconds" \
            'BEGIN { printf "x_cpu_percent %.2f\n", 100 * (b - a) / t / (s + 1) }'
    fi
    kill $sim 2>/dev/null; wait $sim 2>/dev/null || true
}

# scenario NAME PLATFORM FLOOD SECONDS: RUNS runs, each run's figures kept in $work/NAME.N
scenario() {
    for i in $(seq "$runs"); do
        run "$2" "$3" "$4" >"$work/$1.$i"
    done
}

# figure LABEL SCENARIO KEY: the median of KEY over the scenario's runs
figure() {
    local values
    values=$(cat "$work/$2".* | awk -v k="$3" '$1 == k {print $2}' | median)
    printf '%-48s %s\n' "$1" "$values"
}

echo "== offscreen (median of $runs runs; processor time, not wall time) =="
scenario flood offscreen 0 10
scenario steady offscreen 100000 30
scenario idle offscreen none 30
figure "absorption, bytes/s" flood absorbed_bytes_per_s
figure "absorption, x the 1 Mbit/s wire (goal >= 2)" flood wire_ratio
figure "cpu % at 100,000 bytes/s (goal <= 5)" steady cpu_percent
figure "bytes/s absorbed meanwhile" steady absorbed_bytes_per_s
figure "paints/s at 100,000 bytes/s" steady paints_per_s
figure "cpu % idle, bound and silent (goal <= 0.5)" idle cpu_percent
figure "paints/s idle (goal 0)" idle paints_per_s
figure "resident kB, screen full (goal <= 40960)" flood rss_kb
figure "characters on the screen" flood screen_chars

if command -v Xvfb >/dev/null; then
    Xvfb :77 -screen 0 1280x1024x24 >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=:77
    sleep 1
    echo "== xcb under Xvfb (program; X server) =="
    scenario xsteady xcb 100000 30
    scenario xidle xcb none 30
    scenario xflood xcb 0 10
    figure "cpu % at 100,000 bytes/s" xsteady cpu_percent
    figure "X server cpu % at 100,000 bytes/s" xsteady x_cpu_percent
    figure "cpu % idle" xidle cpu_percent
    figure "X server cpu % idle" xidle x_cpu_percent
    figure "paints/s idle" xidle paints_per_s
    figure "resident kB, screen full" xflood rss_kb
fi

echo "== screen emulation =="
"$build/bench/screen_bench" 2>/dev/null | grep -E '^BM_'
