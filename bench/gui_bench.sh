#!/usr/bin/env bash
# The terminal window's figures over a pty fed by cardsim, each the median of RUNS runs
# (default 3; 5 with --peer), beside the goal it should meet. Runs under Xvfb (with openbox
# when installed) when Xvfb is installed, else offscreen.
#   bench/gui_bench.sh [--peer 'COMMAND WITH {dev} [{rate}]']... [BUILD_DIR] [RUNS]
# GUI_BENCH_SCENARIOS="steady monitor" runs only those workloads (the others print n/a):
#   flood steady monitor monitorflood idle slow: bench/gui_bench (our window, built in) on
#     cardsim at 1 Mbit/s, the line monitor open in the monitor ones;
#   echo echo115200: the shipped program's echo latency, an XTest key to the DAMAGE report
#     of the echoed byte's paint, over a pty that echoes every byte (bench/x_latency), at the
#     rate a window binds at (9600) and at 115200 (set with Options > New Baud Rate);
#   start: 8 starts of the shipped program, from the exec to its window mapped, its port
#     opened and the port's first byte (the identification request);
#   idle60: the shipped program bound to a silent pty for 60 s: wakeups, Rss, Pss, and
#     what its private memory is.
# --peer measures another terminal program on the same workloads in the same run, taking
# turns with ours: {dev} becomes the pty's path and {rate} the workload's rate (1000000 on
# the cards, 9600 or 115200 on the echoing pty); e.g. 'xterm -e picocom -b {rate} {dev}',
# 'gtkterm -p {dev} -s {rate}'. Without {rate} the command must set 1000000 bit/s itself.
# The shipped program is started as a user starts it, with its port stored in a private
# XDG_CONFIG_HOME by wexley-settings; the throughput workloads keep bench/gui_bench, which
# moves the line to 1 Mbit/s and stamps each paint from inside.
#
# What is counted, for our program and a peer alike, from outside the process:
# - processor time: the run time the scheduler gave every thread of the program and of its
#   descendants (/proc/PID/task/TID/schedstat, nanoseconds), over the measuring window;
# - wakeups: voluntary context switches of those same threads summed
#   (/proc/PID/task/TID/status), each one a sleep the program chose and woke from;
# - memory: Rss and Pss of the program and its descendants (/proc/PID/smaps_rollup);
# - absorption: the bytes the feeder got onto the line per second (cardsim reports its count
#   on SIGUSR1); the pty's buffer is small, so it fills as soon as the reader falls behind.
# Threads or children that end inside the window are not counted.
set -euo pipefail
peers=()
while [ $# -gt 0 ]; do
    case $1 in
        --peer)
            [ $# -ge 2 ] || { echo "gui_bench.sh: --peer wants a command" >&2; exit 2; }
            case $2 in *'{dev}'*) ;; *)
                echo "gui_bench.sh: a peer's command must contain {dev}" >&2; exit 2 ;;
            esac
            peers+=("$2")
            shift 2
            ;;
        -h | --help)
            sed -n '2,27p' "$0"
            echo "Rows:"
            sed -n 's/^row "\([^"]*\)" \("[^"]*"\|-\) .*/  \1  (goal \2)/p' "$0" | tr -d '"\$' |
                sed 's/(goal -)/(no goal)/; s/{starts}/8/; s/{keys}/25/; s/{monitor_goal:--}/the same run without it + 2/'
            exit 0
            ;;
        *) break ;;
    esac
done
build=${1:-build}
runs=${2:-$([ ${#peers[@]} -gt 0 ] && echo 5 || echo 3)}
case $runs in '' | *[!0-9]* | 0) echo "gui_bench.sh: RUNS must be a positive number" >&2; exit 2 ;; esac
for tool in "$build/tools/cardsim" "$build/bench/gui_bench" "$build/tools/wexley-settings" \
    "$build/gui/wexleyterm"; do
    [ -x "$tool" ] || { echo "gui_bench.sh: $tool is missing: build it first" >&2; exit 2; }
done

settle=5     # seconds a program gets to start, bind and settle (its start-up work ends) before
             # anything is measured
flood_s=10   # unpaced flood
after_s=2    # after the flood ends: memory, and time for the last bytes to show
steady_s=20  # 100,000 bytes/s
idle_s=20    # bound, silent port
slow_s=10    # a window left at 9600, fed at 100,000 bytes/s
idle60_s=60  # the shipped program on a silent pty
keys=25      # echoed keys a run, ...
gap_ms=150   # ... this far apart
starts=8

work=$(mktemp -d)
cleanup() {
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/res" && chmod 700 "$XDG_RUNTIME_DIR"

platform=offscreen
if command -v Xvfb >/dev/null; then
    display=:$((70 + RANDOM % 200))
    Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=$display
    sleep 1
    if command -v openbox >/dev/null; then
        openbox >/dev/null 2>&1 &
        sleep 0.5
    fi
    platform=xcb
fi

# tree PID: PID and its descendants (from ps: /proc/PID/task/TID/children is not always there)
tree() {
    ps -e -o pid=,ppid= | awk -v root="$1" '{kids[$2] = kids[$2] " " $1}
        END { q[1] = root; n = 1
              for (i = 1; i <= n; i++) { print q[i]; m = split(kids[q[i]], a, " ")
                                         for (j = 1; j <= m; j++) q[++n] = a[j] } }'
}

# usage PID...: "NANOSECONDS WAKEUPS" summed over every thread of the PIDs and descendants
usage() {
    local files=() top pid
    for top in "$@"; do
        for pid in $(tree "$top"); do files+=(/proc/"$pid"/task/*/schedstat /proc/"$pid"/task/*/status); done
    done
    # cat reads on past a thread that ended meanwhile; a schedstat line is three numbers
    { cat "${files[@]}" 2>/dev/null || true; } | awk '/^[0-9]+ [0-9]+ [0-9]+$/ {ns += $1}
        /^voluntary_ctxt_switches/ {w += $2} END {printf "%.0f %d\n", ns, w}' 
}

# memory PID PREFIX: PREFIX_rss_kb and PREFIX_pss_kb of PID and its descendants
memory() {
    local files=() pid
    for pid in $(tree "$1"); do files+=(/proc/"$pid"/smaps_rollup); done
    { cat "${files[@]}" 2>/dev/null || true; } | awk -v p="$2" '/^Rss:/ {r += $2} /^Pss:/ {s += $2}
        END {printf "%s_rss_kb %d\n%s_pss_kb %d\n", p, r, p, s}' 
}

# fed SIMLOG: the feeder's last progress report as "BYTES STAMP LASTWRITE"
fed() {
    sed -n 's/.*flood sent \([0-9]*\) bytes at \([0-9.]*\), last write at \([0-9.]*\)/\1 \2 \3/p' \
        "$1" | tail -1
}

# report SIM SIMLOG: has the feeder report its progress, and prints that report
report() {
    local before
    before=$(grep -c 'flood sent' "$2" || true)
    kill -USR1 "$1"
    for _ in $(seq 100); do
        [ "$(grep -c 'flood sent' "$2" || true)" -gt "$before" ] && break
        sleep 0.01
    done
    fed "$2"
}

# run SUBJECT SCENARIO: one run; key/value lines on stdout. SUBJECT is "ours" or a peer's
# index. Scenarios: flood (unpaced, then stopped), steady (100,000 B/s), idle, slow (ours
# left at 9600 and fed at 100,000 B/s), monitor and monitorflood (ours at 100,000 B/s and
# unpaced with the line monitor open).
run() {
    local subject=$1 scenario=$2 link="$work/bus" simlog="$work/sim.log"
    local feed=() window rate=1000000 life bus=() own=()
    case $scenario in
        flood) feed=(--flood 0) window=$flood_s ;;
        steady) feed=(--flood 100000) window=$steady_s ;;
        idle) window=$idle_s ;;
        slow) feed=(--flood 100000) window=$slow_s rate=9600 ;;
        monitor) feed=(--flood 100000) window=$steady_s own=(--monitor) ;;
        monitorflood) feed=(--flood 0) window=$flood_s own=(--monitor) ;;
    esac
    # Our program moves the cards to its rate itself; a peer only sets the line's rate.
    [ "$subject" != ours ] && bus=(--bus-rate 1000000)
    "$build/tools/cardsim" --link "$link" "${bus[@]}" "${feed[@]}" --card 00 >/dev/null 2>"$simlog" &
    local sim=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    local pid
    if [ "$subject" = ours ]; then
        life=$((settle + window + 1))
        case $scenario in flood | steady) life=$((life + after_s)) ;; esac
        # gui_bench stores the port it binds: kept apart from the shipped program's settings
        XDG_CONFIG_HOME="$work/config-gui_bench" QT_QPA_PLATFORM=$platform \
            "$build/bench/gui_bench" "${own[@]}" "$link" "$life" "$rate" \
            >"$work/own.out" 2>"$work/own.err" &
        pid=$!
    else
        setsid bash -c "$(command_of "$subject" "$link" 1000000)" </dev/null >/dev/null 2>"$work/peer.err" &
        pid=$!
    fi
    sleep "$settle"
    local start end xstart=(0 0) xend=(0 0) fstart fend
    [ -n "${xvfb:-}" ] && read -r -a xstart <<<"$(usage "$xvfb")"
    read -r -a start <<<"$(usage "$pid")"
    [ ${#feed[@]} -gt 0 ] && read -r -a fstart <<<"$(report "$sim" "$simlog")"
    sleep "$window"
    [ ${#feed[@]} -gt 0 ] && read -r -a fend <<<"$(report "$sim" "$simlog")"
    read -r -a end <<<"$(usage "$pid")"
    [ -n "${xvfb:-}" ] && read -r -a xend <<<"$(usage "$xvfb")"
    awk -v a="${start[0]}" -v b="${end[0]}" -v wa="${start[1]}" -v wb="${end[1]}" \
        -v xa="${xstart[0]}" -v xb="${xend[0]}" -v s="$window" 'BEGIN {
            printf "cpu_percent %.3f\nwakeups_per_s %.2f\n", (b - a) / 1e7 / s, (wb - wa) / s
            if (xb > 0) printf "x_cpu_percent %.3f\n", (xb - xa) / 1e7 / s }'
    if [ ${#feed[@]} -gt 0 ]; then
        awk -v a="${fstart[0]}" -v b="${fend[0]}" -v ta="${fstart[1]}" -v tb="${fend[1]}" \
            'BEGIN { r = (b - a) / (tb - ta); printf "fed_bytes_per_s %.0f\nfed_wire_ratio %.2f\n", r, r / 100000 }'
    fi
    memory "$pid" during
    if [ "$scenario" = flood ] || [ "$scenario" = steady ]; then
        # The end of the flood: the feeder stops writing and notes its last write. Our
        # program notes, on the wall clock, the last paint that followed new bytes; once it
        # has painted after the last byte that arrived, that paint is when the screen showed it.
        kill -USR2 "$sim"
        sleep "$after_s"
        memory "$pid" after
    fi
    if [ "$subject" = ours ]; then
        wait "$pid" || true
        cat "$work/own.out"
        if [ "$scenario" = flood ] || [ "$scenario" = steady ]; then
            local last
            read -r -a last <<<"$(report "$sim" "$simlog")"
            # Shown once a paint followed both the feeder's last write and the last byte the
            # program took in. Totals cannot be compared: the rate change's own reads take the
            # flood's first bytes. The program has 2 s after the last write to drain the line.
            awk -v wrote="${last[2]}" '
                {v[$1] = $2}
                END { if (v["unshown_bytes"] == "0" && v["last_shown_at"] + 0 >= wrote + 0) {
                          printf "shown_after_s %.4f\n", v["last_shown_at"] - wrote
                          # Split: the line'"'"'s backlog read in, then the wait for the last frame
                          printf "read_after_s %.4f\n", v["last_received_at"] - wrote
                          printf "painted_after_read_s %.4f\n", v["last_shown_at"] - v["last_received_at"]
                      } else print "shown_after_s never" }' "$work/own.out"
        fi
    else
        kill -- -"$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    kill "$sim" 2>/dev/null || true
    wait "$sim" 2>/dev/null || true
}

# command_of SUBJECT DEVICE RATE: the shell command that starts the subject on DEVICE
command_of() {
    if [ "$1" = ours ]; then
        echo "$build/gui/wexleyterm"
    else
        local c=${peers[$1]//\{dev\}/$2}
        echo "${c//\{rate\}/$3}"
    fi
}


# New Baud Rate > 115.2k from the keyboard: View, then Options (no mnemonic), its fifth item,
# and the submenu's sixth.
to_115200() {
    local win
    for _ in $(seq 100); do
        win=$(xdotool search --onlyvisible --name WexleyTerm 2>/dev/null | head -1) && [ -n "$win" ] && break
        sleep 0.1
    done
    sleep 2  # start-up over: the identification answered
    xdotool windowactivate --sync "$win"
    sleep 0.3
    xdotool key --delay 150 alt+v Right Down Down Down Down Right Down Down Down Down Down Return
}

# private PID: the program's private memory (Private_Clean + Private_Dirty) by mapping, the
# ten largest, with their Pss, in kB
private() {
    awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6) ? $6 : "[anonymous]"; sub(/.*\//, "", name)}
         /^Private_(Clean|Dirty):/ {kb[name] += $2}
         /^Pss:/ {pss[name] += $2}
         END {for (n in kb) if (kb[n] > 0) printf "%d %s %d\n", kb[n], n, pss[n]}' "/proc/$1/smaps" |
        sort -rn | head -10 | awk '{printf "private %s %s %s\n", $2, $1, $3}'
}

# run_x SUBJECT SCENARIO: one run of the shipped program (or a peer) on bench/x_latency's
# echoing pty; key/value lines on stdout
run_x() {
    # The link has a folder of its own: the program watches the folder of each port it knows,
    # and the bench's own files in $work would wake it.
    local subject=$1 scenario=$2 link="$work/line/echo" rate=9600 args=() sim= menu=
    mkdir -p "$work/line"
    # Our program binds the echoing pty at start, as the port it remembers.
    "$build/tools/wexley-settings" set Devices/COM120 "$link"
    "$build/tools/wexley-settings" set Ports/COM 120
    "$build/tools/wexley-settings" set Ports/Name "echo (COM120)"
    case $scenario in
        echo) args=(--keys "$keys" --gap "$gap_ms" --settle "$settle") ;;
        echo115200)
            rate=115200
            args=(--keys "$keys" --gap "$gap_ms" --settle "$settle")
            if [ "$subject" = ours ]; then
                # Only cards take a rate change: the window binds cardsim's card through the
                # pty, which echoes once the line is at 115200.
                "$build/tools/cardsim" --link "$work/card" --card 00 >/dev/null 2>"$work/sim.log" &
                sim=$!
                for _ in $(seq 50); do [ -e "$work/card" ] && break; sleep 0.1; done
                args+=(--relay "$work/card" --echo-at 115200)
                to_115200 &
                menu=$!
            fi
            ;;
        start) args=(--starts "$starts" --settle 0) ;;
        idle60) args=(--settle "$settle" --hold $((idle60_s + 10))) ;;
    esac
    "$xlat" "${args[@]}" "$link" "$(command_of "$subject" "$link" "$rate")" \
        >"$work/x.out" 2>"$work/x.err" </dev/null &
    local tool=$!
    if [ "$scenario" = idle60 ]; then
        local pid=
        for _ in $(seq 300); do
            pid=$(sed -n 's/^ready //p' "$work/x.out")
            [ -n "$pid" ] && break
            sleep 0.1
        done
        if [ -n "$pid" ]; then
            local start end
            read -r -a start <<<"$(usage "$pid")"
            sleep "$idle60_s"
            read -r -a end <<<"$(usage "$pid")"
            awk -v a="${start[0]}" -v b="${end[0]}" -v wa="${start[1]}" -v wb="${end[1]}" \
                -v s="$idle60_s" 'BEGIN {
                    printf "cpu_percent %.3f\nwakeups_per_s %.2f\n", (b - a) / 1e7 / s, (wb - wa) / s }'
            memory "$pid" idle
            [ "$subject" = ours ] && private "$pid"
        fi
        kill "$tool" 2>/dev/null || true
    fi
    wait "$tool" || true
    [ -n "$menu" ] && { wait "$menu" 2>/dev/null || true; }
    [ -n "$sim" ] && { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
    if [ "$scenario" = start ]; then
        # Median and range over the starts, in ms
        awk '$1 == "start" {for (i = 3; i < NF; i += 2) if ($(i + 1) >= 0) print $i, $(i + 1) * 1000}' \
            "$work/x.out" | sort -k1,1 -k2,2n | awk '
            function flush() { if (n) printf "%s_ms %.1f\n%s_range_ms %.1f-%.1f\n", k, a[int((n + 1) / 2)], k, a[1], a[n] }
            {sub(/_s$/, "", $1)} $1 != k {flush(); k = $1; n = 0} {a[++n] = $2} END {flush()}'
    else
        grep -v '^ready' "$work/x.out" || true
    fi
}
xlat=$build/bench/x_latency
x_scenarios="echo echo115200 start idle60"
if [ "$platform" != xcb ] || [ ! -x "$xlat" ]; then
    echo "gui_bench.sh: no Xvfb or no $xlat: the echo, start and idle60 rows print n/a" >&2
    x_scenarios=""
fi

subjects=(ours)
for i in "${!peers[@]}"; do subjects+=("$i"); done
# Our program and each peer take turns, so a slow spell of the machine hits them alike.
for scenario in ${GUI_BENCH_SCENARIOS:-flood steady monitor monitorflood idle slow $x_scenarios}; do
    for i in $(seq "$runs"); do
        for subject in "${subjects[@]}"; do
            case $scenario in slow | monitor*) [ "$subject" != ours ] && continue ;; esac
            case $scenario in
                echo | echo115200 | start | idle60)
                    [ -n "$x_scenarios" ] || continue
                    # the starts are many already
                    [ "$scenario" = start ] && [ "$i" -gt 1 ] && continue
                    run_x "$subject" "$scenario" >"$work/res/$scenario.$subject.$i"
                    ;;
                *) run "$subject" "$scenario" >"$work/res/$scenario.$subject.$i" ;;
            esac
        done
    done
done

# median SCENARIO SUBJECT KEY: the median over the runs, or n/a
median() {
    { cat "$work/res/$1.$2".* 2>/dev/null || true; } | awk -v k="$3" '$1 == k && $2 ~ /^[0-9.]+(-[0-9.]+)?$/ {print $2}' |
        sort -n | awk '{a[NR] = $1} END {if (NR) print a[int((NR + 1) / 2)]; else print "n/a"}'
}

# row LABEL GOAL SCENARIO KEY: the figure for our program and each peer; GOAL like "<= 3"
# or ">= 200" (or "-" for none), with whether ours meets it
row() {
    local ours verdict=""
    ours=$(median "$3" ours "$4")
    if [ "$2" != - ]; then
        verdict=$(awk -v v="$ours" -v g="$2" 'BEGIN {
            split(g, p, " "); if (v !~ /^[0-9.]+$/) { print "NOT MET"; exit }
            ok = (p[1] == "<=") ? v + 0 <= p[2] + 0 : v + 0 >= p[2] + 0
            print ok ? "met" : "NOT MET" }')
    fi
    printf '%-58s %-9s %-8s %12s' "$1" "$2" "$verdict" "$ours"
    local i
    for i in "${!peers[@]}"; do printf ' %12s' "$(median "$3" "$i" "$4")"; done
    printf '\n'
}

echo "== the terminal window on $platform, median of $runs runs =="
echo "processor time and wakeups: every thread of the program and its descendants summed;"
echo "cpu % is of one core; wakeups are voluntary context switches"
for i in "${!peers[@]}"; do echo "peer $((i + 1)): ${peers[$i]}"; done
printf '%-58s %-9s %-8s %12s' figure goal "ours is" wexleyterm
for i in "${!peers[@]}"; do printf ' %12s' "peer $((i + 1))"; done
printf '\n'
row "burst: absorbed, x the 1 Mbit/s wire (feeder)" ">= 200" flood fed_wire_ratio
row "burst: absorbed, bytes/s (feeder)" - flood fed_bytes_per_s
row "burst: resident kB during (Rss)" "<= 46080" flood during_rss_kb
row "burst: proportional kB during (Pss)" "<= 46080" flood during_pss_kb
row "burst: resident kB after (Rss)" "<= 46080" flood after_rss_kb
row "burst: proportional kB after (Pss)" "<= 46080" flood after_pss_kb
row "burst: s from the feeder's last byte to the screen" "<= 0.005" flood shown_after_s
row "burst: ... of which the last byte read in" - flood read_after_s
row "burst: ... of which the last read to its paint" - flood painted_after_read_s
row "burst: cpu %" - flood cpu_percent
row "burst: paints/s" - flood paints_per_s
row "characters on the screen after the burst" - flood screen_chars
row "100,000 B/s: cpu %" "<= 3" steady cpu_percent
row "100,000 B/s: X server cpu %" "<= 0.7" steady x_cpu_percent
row "100,000 B/s: s from the feeder's last byte to the screen" "<= 0.005" steady shown_after_s
row "100,000 B/s: ... of which the last byte read in" - steady read_after_s
row "100,000 B/s: ... of which the last read to its paint" - steady painted_after_read_s
row "100,000 B/s: wakeups/s" "<= 150" steady wakeups_per_s
row "100,000 B/s: absorbed, bytes/s (feeder)" ">= 99000" steady fed_bytes_per_s
row "100,000 B/s: paints/s" - steady paints_per_s
row "100,000 B/s: resident kB (Rss)" "<= 46080" steady during_rss_kb
# The monitor may cost at most 2 % of a core more than the same run without it.
monitor_goal=$(median steady ours cpu_percent | awk '/^[0-9.]+$/ {printf "<= %.3f", $1 + 2; exit}
    END {if (!NR) print "-"}')
row "100,000 B/s, line monitor open: cpu %" "${monitor_goal:--}" monitor cpu_percent
row "100,000 B/s, line monitor open: wakeups/s" - monitor wakeups_per_s
row "100,000 B/s, line monitor open: absorbed, bytes/s" ">= 99000" monitor fed_bytes_per_s
row "100,000 B/s, line monitor open: resident kB (Rss)" - monitor during_rss_kb
row "burst, line monitor open: absorbed, x the wire" ">= 200" monitorflood fed_wire_ratio
row "burst, line monitor open: resident kB (Rss)" - monitorflood during_rss_kb
row "idle, bound silent port: cpu %" "<= 0.05" idle cpu_percent
row "idle, bound silent port: wakeups/s" "<= 0" idle wakeups_per_s
row "idle, bound silent port: X server cpu %" - idle x_cpu_percent
row "idle, bound silent port: paints/s" "<= 0" idle paints_per_s
row "bound at 9600, fed 100,000 B/s: absorbed, bytes/s" ">= 99000" slow fed_bytes_per_s
row "bound at 9600, fed 100,000 B/s: cpu %" - slow cpu_percent
row "bound at 9600, fed 100,000 B/s: wakeups/s" - slow wakeups_per_s
echo "(the goal at 9600 is what a 1 Mbit/s window takes from the same feed, the 100,000 B/s row)"
echo "-- the shipped program (peers alike) on a pty that echoes every byte --"
row "echo at 9600 (start-up rate): key to paint, ms, median" "<= 2" echo echo_median_ms
row "echo at 9600: key to paint, ms, 90th percentile" "<= 4" echo echo_p90_ms
row "echo at 9600: key to the byte on the pty, ms, median" - echo key_to_byte_median_ms
row "echo at 9600: keys echoed and timed (of $keys)" - echo keys_timed
row "echo at 9600: damage reports between keys" - echo damage_between_keys
row "echo at 115200: key to paint, ms, median" "<= 2" echo115200 echo_median_ms
row "echo at 115200: key to paint, ms, 90th percentile" "<= 4" echo115200 echo_p90_ms
row "echo at 115200: keys echoed and timed (of $keys)" - echo115200 keys_timed
row "start: exec to the window mapped, ms, median of $starts" "<= 35" start map_ms
row "start: exec to the window mapped, ms, range" - start map_range_ms
row "start: exec to the port opened, ms, median" - start open_ms
row "start: exec to the port's first byte, ms, median" - start first_byte_ms
row "idle 60 s, bound silent port: wakeups/s" "<= 0" idle60 wakeups_per_s
row "idle 60 s, bound silent port: cpu %" - idle60 cpu_percent
row "idle, one window bound: resident kB (Rss)" "<= 32768" idle60 idle_rss_kb
row "idle, one window bound: proportional kB (Pss)" "<= 16384" idle60 idle_pss_kb
last=$({ ls "$work"/res/idle60.ours.* 2>/dev/null || true; } | tail -1)
if [ -n "$last" ] && grep -q '^private ' "$last"; then
    echo "-- our private memory, one window bound and idle: the ten largest mappings --"
    echo "  private kB    Pss kB  mapping"
    awk '$1 == "private" {printf "  %10d %9d  %s\n", $3, $4, $2}' "$last"
fi

if [ ${#peers[@]} -eq 0 ]; then
    echo "== screen emulation =="
    "$build/bench/screen_bench" 2>/dev/null | grep -E '^BM_' || echo "(screen_bench not built)"
fi
