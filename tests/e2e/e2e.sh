#!/usr/bin/env bash
# The real wexleyterm on the simulated card bus (cards 00, 1A, 3F on a pty, mapped as COM120)
# under Xvfb and openbox, driven as an operator would, with xdotool keys, clicks and menus.
# Checks what the cards received and sent, and what the capture file holds; saves a
# screenshot of every step in ARTIFACT_DIR.
#   e2e.sh BUILD_DIR ARTIFACT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
art=$2
mkdir -p "$art"
rm -f "$art"/*.png
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

step=0
shot() {  # shot NAME [PNG]: the whole X screen, or PNG taken already, as ARTIFACT_DIR/NN-NAME.png
    step=$((step + 1))
    local to
    to="$art/$(printf %02d "$step")-$1.png"
    if [ -n "${2:-}" ]; then cp "$2" "$to"; else import -window root "$to"; fi
}
fail() {
    echo "FAIL: $*" >&2
    shot failure 2>/dev/null || true
    cp "$work"/sent* "$work"/received* "$work"/program.log "$art/" 2>/dev/null || true
    echo "--- program log" >&2
    tail -40 "$work/program.log" >&2 || true
    echo "--- cardsim" >&2
    cat "$work/sim.err" >&2 || true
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
received_has() { grep -qaF -- "$1" "$work/received"; }
sent_has() { grep -qaF -- "$1" "$work/sent"; }
said() { grep -qF -- "$1" "$work/program.log"; }  # the status bar said it
count_sent() { grep -aoF -- "$1" "$work/sent" | wc -l; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.3; }
type_text() { xdotool type --delay 120 -- "$1"; sleep 0.3; }
click_at() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
active_is_not() { ! active_is "$1"; }
# Types a path into the file dialog that has just opened, and accepts it.
answer_file_dialog() {
    wait_for 10 active_is_not "$win" || fail "no file dialog"
    sleep 0.5
    type_text "$1"
    key Return
    wait_for 10 active_is "$win" || true
}
# Where a window's client area starts on the screen (getwindowgeometry counts the frame in).
origin() {
    local X Y
    xdotool mousemove --sync --window "$1" 0 0
    eval "$(xdotool getmouselocation --shell | grep -E '^(X|Y)=')"
    echo "$X $Y"
}
# Opens the menu bar title number N (1 = File) with a click.
open_menu() {
    local X Y
    read -r X Y < <(origin "$win")
    import -window root "$work/bar.png"
    local word
    word=$("$build/tests/e2e_locate" words "$work/bar.png" "$X" $((Y + 4)) 400 12 |
        sed -n "${1}p")
    [ -n "$word" ] || fail "menu title $1 not found"
    echo "menu $1 at $word (window at $X $Y)" >&2
    set -- $word
    click_at $((($2 + $3) / 2)) $((Y + 11))
}

# Starts wexleyterm with its status bar logged, and makes its main window the active one.
start_program() {
    QT_LOGGING_RULES="wexley.status.debug=true" "$build/gui/wexleyterm" >"$work/program.log" 2>&1 &
    program=$!
    pids+=("$program")
    wait_for 15 xdotool search --onlyvisible --name "WexleyTerm" >/dev/null || return 1
    win=$(xdotool search --onlyvisible --name "WexleyTerm" | head -1)
    xdotool windowactivate --sync "$win"
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb

# An X server on a free display, and a window manager.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The card bus, mapped as COM120 and remembered, so the first window binds it.
bus="$work/bus"
"$build/tools/cardsim" --link "$bus" --log "$work/received" --sent-log "$work/sent" \
    --arrivals "$work/arrivals" --card 00 --card 1A --card 3F >/dev/null 2>"$work/sim.err" &
sim=$!
pids+=($sim)
wait_for 5 test -e "$bus" || fail "cardsim did not come up"
settings="$build/tools/wexley-settings"
"$settings" set Devices/COM120 "$bus"
"$settings" set Ports/COM 120
"$settings" set Ports/Name "bus (COM120)"
"$settings" set Paste/LineDelay 300
"$settings" set SessionLog/Folder "$work/logs"

start_program || fail "no main window"
sleep 1

# 1. Bound and identified: the link asked card 00 who it is, and the card answered.
wait_for 5 sent_has "Ts-Plexo4" || fail "no identification answer"
shot bound

# The screen has the first focus: a letter typed at once reaches the card.
type_text "Q"
wait_for 5 received_has "Q" || fail "a letter typed right after start did not reach the card"

# Where the terminal screen and the card address field are; a click in the screen gives it
# the keys.
import -window root "$work/start.png"
"$build/tests/e2e_locate" screen "$work/start.png" >"$work/screen" || fail "no terminal screen"
read -r _ sx sy sw sh < <(grep '^screen' "$work/screen")
read -r _ ax ay aw ah < <(grep '^field' "$work/screen" | head -1)
[ -n "${ah:-}" ] || fail "no card address field: $(cat "$work/screen")"
click_at $((sx + sw / 2)) $((sy + sh / 2))

# Ctrl+W is the card's 0x17, not the window's Close: the window stays (typing below).
key ctrl+w
wait_for 5 received_has $'\x17' || fail "Ctrl+W did not reach the card"

# 2. Capture to File (Alt+K) from here on.
key alt+k
answer_file_dialog "$work/capture.txt"
wait_for 5 said "Capturing to $work/capture.txt" || fail "capture did not start"
capture_from=$(stat -c %s "$work/sent")

# 3. Typing reaches the card: "a00" turns card 00's echo on, then "hello" comes back.
type_text "a00"
sleep 0.2
type_text "hello"
wait_for 5 received_has "a00hello" || fail "typed keys did not reach the card"
wait_for 5 sent_has "hello" || fail "no echo"
shot typed

# 4. Status (Alt+S): card 00's answer.
key alt+s
wait_for 5 sent_has "Card 00 Ts-Plexo4" || fail "no status answer"
sleep 0.5
shot status

# Card Address 1A, then Status: the card 1A is asked ("i1A"). Then back to 00.
set_address() {
    click_at $((ax + aw / 2)) $((ay + ah / 2))
    key End BackSpace BackSpace
    type_text "$1"
}
set_address 1A
key alt+s
wait_for 5 received_has "i1A" || fail "Status did not ask card 1A"
wait_for 5 sent_has "Card 1A Ts-Plexo4" || fail "no status answer from card 1A"
shot status-1a
set_address 00
click_at $((sx + sw / 2)) $((sy + sh / 2))

# View > Line Monitor, then Status: the monitor shows the request, named, and the answer,
# each with its time to the millisecond, and saves them.
open_menu 3  # View
key l
wait_for 5 xdotool search --onlyvisible --name "Line Monitor" >/dev/null || fail "no line monitor"
monitor=$(xdotool search --onlyvisible --name "Line Monitor" | head -1)
xdotool windowactivate --sync "$win"
click_at $((sx + sw / 2)) $((sy + sh / 2))
status_answers() { grep -aoF -- "Card 00 Ts-Plexo4" "$work/sent" | wc -l; }
answers=$(status_answers)
key alt+s
wait_for 5 test "$(status_answers)" -gt "$answers" || fail "no status answer with the monitor open"
sleep 0.5  # the monitor takes in what arrived every 0.1 s
xdotool windowactivate --sync "$monitor"
shot line-monitor
key alt+v
wait_for 10 active_is_not "$monitor" || fail "no dialog to save the monitor"
sleep 0.5
type_text "$work/line.txt"
key Return
wait_for 10 test -s "$work/line.txt" || fail "the monitor was not saved"
stamp='^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} '
grep -qE "$stamp→ 69 30 30  \|i00\|  status request to card 00\$" "$work/line.txt" ||
    fail "the monitor has no named status request: $(cat "$work/line.txt")"
grep -qE "$stamp← .*\|Card 00 Ts-Plexo4" "$work/line.txt" ||
    fail "the monitor has no status answer: $(cat "$work/line.txt")"
xdotool windowactivate --sync "$monitor"
key alt+F4
wait_for 5 sh -c '! xdotool search --onlyvisible --name "Line Monitor" >/dev/null' ||
    fail "the line monitor did not close"
xdotool windowactivate --sync "$win"
click_at $((sx + sw / 2)) $((sy + sh / 2))

# Edit > Paste (Ctrl+Shift+V) of three lines, paced at 300 ms a line end (set before the
# start): asked first, then the lines reach the card that far apart.
printf 'p1\np2\np3' | xclip -selection clipboard
arrived_from=$(wc -l <"$work/arrivals")
key ctrl+shift+v
sleep 0.5
shot paste-question
key Return
wait_for 5 received_has "p1"$'\r'"p2"$'\r'"p3" || fail "the pasted lines did not reach the card"
# When each line's first byte ('p', 70) reached the card, in ms.
mapfile -t pasted < <(tail -n +$((arrived_from + 1)) "$work/arrivals" |
    awk '{for (i = 2; i <= NF; i++) if ($i == "70") print $1}')
[ ${#pasted[@]} = 3 ] || fail "expected three pasted lines, saw ${#pasted[@]}"
for i in 1 2; do
    gap=$((pasted[i] - pasted[i - 1]))
    echo "paste: line $((i + 1)) reached the card ${gap} ms after line $i"
    [ "$gap" -ge 290 ] && [ "$gap" -le 800 ] ||
        fail "pasted line $((i + 1)) came ${gap} ms after line $i (paced at 300 ms)"
done

# 5. Control (Alt+O): PLAY to card 1A from the command dialog.
key alt+o
wait_for 5 xdotool search --onlyvisible --name "Dumb Tessel Control" >/dev/null ||
    fail "no command dialog"
dialog=$(xdotool search --onlyvisible --name "Dumb Tessel Control" | head -1)
sleep 0.5
read -r X Y < <(origin "$dialog")
eval "$(xdotool getwindowgeometry --shell "$dialog" | grep -E '^(WIDTH|HEIGHT)=')"
dx() { echo $((X + $1 * WIDTH / 252)); }
dy() { echo $((Y + $1 * HEIGHT / 181)); }
click_at "$(dx 44)" "$(dy 26)"  # the card address field
key ctrl+a
type_text "1A"
click_at "$(dx 127)" "$(dy 115)"  # the addressed card's PLAY
wait_for 5 received_has "t1A" || fail "PLAY did not reach card 1A"
shot play-1a
xdotool windowactivate --sync "$dialog"
key Escape
xdotool windowactivate --sync "$win"
sleep 0.3

# 6. Configure (Alt+C): the card's menu; a click on "a) Address" is answered; Config Done.
key alt+c
wait_for 5 sent_has "Choice? " || fail "no configuration menu"
sleep 0.8
import -window root "$work/menu.png"
shot configure "$work/menu.png"
"$build/tests/e2e_locate" screen "$work/menu.png" >"$work/menu-lines"
read -r _ top bottom left < <(grep '^line' "$work/menu-lines" | sed -n 2p)
[ -n "${left:-}" ] || fail "menu lines not found: $(cat "$work/menu-lines")"
click_at $((left + 3)) $(((top + bottom) / 2))
wait_for 5 sent_has "New value: " || fail "the click on a menu item was not answered"
shot menu-click
answers=$(count_sent "Card 00 Ts-Plexo4")
key alt+d
wait_for 5 sent_has "Configuration done." || fail "Config Done did not end the menu"
shot config-done
# The cards take commands again at once: Status right after Config Done is answered.
key alt+s
wait_for 5 test "$(count_sent "Card 00 Ts-Plexo4")" -gt "$answers" ||
    fail "Status right after Config Done was not answered"

# 7. Capture stops (Alt+K, Yes): it holds exactly what the cards sent meanwhile.
key alt+k
sleep 0.5
key Return
wait_for 5 said "Capture complete." || fail "capture did not stop"
cmp <(tail -c +$((capture_from + 1)) "$work/sent") "$work/capture.txt" ||
    fail "the capture differs from what the cards sent"
shot capture-done

# 8. Send File to Card (File menu): the card gets the file and answers done.
printf 'SHOW 07\r\nFRAME 1 ch1=255 ch2=0\r\nFRAME 2 ch1=0 ch2=255\r\nEND\r\n' >"$work/show.A00"
xdotool windowactivate --sync "$win"
open_menu 1
for _ in 1 2 3 4 5; do key Down; done
key Return
answer_file_dialog "$work/show.A00"
wait_for 30 said "Download complete." || fail "the download was not confirmed"
received_has "FRAME 2 ch1=0 ch2=255" || fail "the card did not get the file"
shot download

# Find Cards (Alt+F), then a click on Cancel: the search ends within a second.
xdotool windowactivate --sync "$win"
key alt+f
progress_window() {
    xdotool search --onlyvisible --pid "$program" 2>/dev/null | grep -vx "$win" | head -1
}
wait_for 5 test -n "$(progress_window)" || fail "no progress window"
sleep 1.5
progress=$(progress_window)
eval "$(xdotool getwindowgeometry --shell "$progress" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
shot searching
cancelled_at=$(date +%s%N)
click_at $((X + WIDTH / 2)) $((Y + HEIGHT * 43 / 56))
wait_for 3 test -z "$(progress_window)" || fail "Cancel did not end the search"
took_ms=$((($(date +%s%N) - cancelled_at) / 1000000))
echo "the search ended ${took_ms} ms after the click on Cancel" >&2
[ "$took_ms" -lt 1000 ] || fail "the search took ${took_ms} ms to end after Cancel"
received_has "iFF" && fail "the search ran on to the end"
shot search-cancelled

# File > Close, then File > New: the new window binds the stored port again.
answers=$(count_sent "Ts-Plexo4")
open_menu 1
for _ in 1 2 3; do key Down; done
key Return
sleep 1
shot closed
open_menu 1
key Down
key Return
wait_for 10 test "$(count_sent "Ts-Plexo4")" -gt "$answers" ||
    fail "the new window did not bind the port again"
sleep 0.5
type_text "Z"
wait_for 5 received_has "Z" || fail "typing in the new window did not reach the card"
shot new-window

# 9. New Baud Rate 115.2k (Options menu): the card follows, so Status is answered cleanly.
xdotool windowactivate --sync "$win"
answers=$(count_sent "Card 00 Ts-Plexo4")
open_menu 4  # Options (after File, Edit, View)
for _ in 1 2 3 4 5; do key Down; done
key Right
for _ in 1 2 3 4 5; do key Down; done
key Return
sleep 1.5
key alt+s
wait_for 5 test "$(count_sent "Card 00 Ts-Plexo4")" -gt "$answers" ||
    fail "no clean status answer at 115200"
sleep 0.5
shot baud-115200

# How the cards were left: 1A playing, 00 at the new rate.
kill "$sim"
wait "$sim" 2>/dev/null || true
grep -q "card 1A show 00 playing" "$work/sim.err" || fail "card 1A is not playing"
grep -q "card 00 show .*, 115200 bit/s" "$work/sim.err" || fail "card 00 did not follow the rate"

# 10. The port list is live: with File > Serial Port Interface... open, the bus comes back at
# its mapped path and joins the dialog's list at once; choosing it (b, Enter) binds the
# window to it again.
xdotool windowactivate --sync "$win"
open_menu 1
key Down
key Down
key Return
wait_for 5 active_is_not "$win" || fail "no Serial Port Interface dialog"
sleep 0.5
"$build/tools/cardsim" --link "$bus" --log "$work/received-again" --card 00 \
    >/dev/null 2>"$work/sim-again.err" &
again=$!
pids+=($again)
wait_for 5 test -e "$bus" || fail "cardsim did not come back"
sleep 1
shot port-list-live
key b
key Return
wait_for 5 active_is "$win" || fail "the dialog did not close"
sleep 1.5
type_text "J"
wait_for 5 grep -qaF J "$work/received-again" ||
    fail "the bus that came back was not offered in the open dialog"
shot bound-again

# File > Session Log... (its folder set before the start) from here: it holds the bus going
# and the window binding it again.
xdotool windowactivate --sync "$win"
open_menu 1
key l
wait_for 5 active_is_not "$win" || fail "no Session Log dialog"
sleep 0.5
key Return
wait_for 5 said "Logging to $work/logs/" || fail "the session log did not start"
session_log=$(find "$work/logs" -name '*.log' | head -1)

# 11. The simulator goes and comes back on the same link: the window binds it again by itself
# each time it appears, and the cards answer Status.
kill "$again"
wait "$again" 2>/dev/null || true
reconnects() { [ "$(grep -cF -- "Reconnected to $bus" "$work/program.log" || true)" -ge "$1" ]; }
answers2() { grep -aoF -- "Card 00 Ts-Plexo4" "$work/sent2" | wc -l || true; }
"$build/tools/cardsim" --link "$bus" --log "$work/received2" --sent-log "$work/sent2" \
    --card 00 --vanish-after 3 --return-after 1 >/dev/null 2>"$work/sim2.err" &
sim2=$!
pids+=($sim2)
wait_for 5 reconnects 1 || fail "the window did not bind the simulator started again"
wait_for 10 grep -q "cardsim: returned on" "$work/sim2.err" || fail "cardsim did not return"
wait_for 5 reconnects 2 || fail "no reconnect after the simulator came back"
shot reconnected
xdotool windowactivate --sync "$win"
# The bus keeps going and coming: a Status asked while it is away is refused, so ask again.
answers=$(answers2)
for _ in 1 2 3; do
    key alt+s
    wait_for 3 test "$(answers2)" -gt "$answers" && break
done
test "$(answers2)" -gt "$answers" || fail "no status answer after the reconnect"
logged() { grep -qF -- "$1" "$session_log"; }
for event in "Session log opened; bound to" "has gone away" "Reconnected to $bus" "Card 00 Ts-Plexo4"; do
    wait_for 5 logged "$event" || fail "the session log lacks '$event': $(cat "$session_log")"
done

# 12. The program starts while the mapped bus is away: the window waits for it. Find Cards
# there gives "Bad port number" in a box that Return answers, and the program goes on; the bus
# then appears and the window binds it by itself. Its adapter is then pulled and put back
# with the cards left at the rate the window set (115.2k): the window finds them there.
kill "$program"
wait "$program" 2>/dev/null || true
kill "$sim2"
wait "$sim2" 2>/dev/null || true
wait_for 5 test ! -e "$bus" || fail "the simulator's link stayed"
start_program || fail "no main window"
wait_for 5 said "There is no serial device $bus (COM120) now" ||
    fail "the window did not say its port is away"
sleep 0.5
key alt+f
wait_for 5 active_is_not "$win" || fail "no box from Find Cards without a port"
sleep 0.5
shot box-during-search
key Return
wait_for 5 active_is "$win" || fail "Return did not answer the box: the program is stuck"
shown_windows() { xdotool search --onlyvisible --pid "$program" 2>/dev/null | wc -l; }
before=$(shown_windows)
open_menu 1
wait_for 5 test "$(shown_windows)" -gt "$before" || fail "the File menu does not open after the box"
shot file-menu-after-box
key Escape
key Escape  # the menu, then the menu bar's hold on the keys
xdotool windowactivate --sync "$win"
"$build/tools/cardsim" --link "$bus" --log "$work/received3" --sent-log "$work/sent3" \
    --card 00 --vanish-after 10 --return-after 1 --keep-rate >/dev/null 2>"$work/sim3.err" &
sim3=$!
pids+=($sim3)
wait_for 10 said "Reconnected to $bus (COM120)" ||
    fail "the window did not bind the bus that appeared after the start"
sleep 0.5
key alt+s
wait_for 5 grep -qaF "Card 00 Ts-Plexo4" "$work/sent3" || fail "no status answer from the bus"
shot bound-when-it-appeared
open_menu 4  # Options > New Baud Rate > 115.2k
for _ in 1 2 3 4 5; do key Down; done
key Right
for _ in 1 2 3 4 5; do key Down; done
key Return
wait_for 5 grep -q "card 00 show .*, 115200 bit/s" "$work/sim3.err" ||
    wait_for 5 grep -qaF "ACK" "$work/sent3" || fail "the cards did not take 115.2k"
wait_for 15 grep -q "cardsim: returned on" "$work/sim3.err" || fail "the bus did not come back"
wait_for 10 said "Reconnected to $bus (COM120); the cards answer at 115200 bit/s." ||
    fail "the window did not find the cards at the rate they kept"
shot found-at-the-kept-rate
kill "$sim3"
wait "$sim3" 2>/dev/null || true

# 13. A bus across the network: the program starts again with COM121 = rfc2217://127.0.0.1:PORT,
# where a real ser2net serves a bus of its own; the window binds it, and Status is answered.
# shellcheck source=../remote/ser2net.sh
. "$(dirname "${BASH_SOURCE[0]}")/../remote/ser2net.sh"
if [ -n "$SER2NET" ]; then
    remote="$work/remote"
    mkdir -p "$remote"
    remote_fail() {  # ser2net may outlive the SIGTERM of the cleanup: end it first
        ser2net_stop
        fail "$@"
    }
    kill "$program"
    wait "$program" 2>/dev/null || true
    cardsim_start "$build/tools/cardsim" "$remote" --log "$remote/received" \
        --sent-log "$remote/sent" --card 00 || fail "no bus for ser2net"
    pids+=("$SIM_PID")
    ser2net_start "$remote/bus" "$remote" || fail "ser2net did not start"
    # COM121 is the server's address, remembered as the window's port (its identity is the
    # address, which a window finds before the number).
    for entry in "Devices/COM121=$SER2NET_URL" Ports/COM=121 \
        "Ports/Name=${SER2NET_URL#rfc2217://} (COM121)" "Ports/Identity=$SER2NET_URL"; do
        "$settings" set "${entry%%=*}" "${entry#*=}"
    done
    start_program || remote_fail "no main window"
    wait_for 10 grep -qaF "Ts-Plexo4" "$remote/sent" ||
        remote_fail "the window did not identify the controller across the network"
    sleep 0.5
    key alt+s
    wait_for 5 grep -qaF "Card 00 Ts-Plexo4" "$remote/sent" ||
        remote_fail "no status answer across the network: the cards got '$(cat -v "$remote/received")'"
    grep -qaF "i00" "$remote/received" || remote_fail "Status did not ask card 00"
    shot remote-status
    # The server dies: the window says so once, and stays quiet.
    kill -KILL "$SER2NET_PID"
    ser2net_stop
    wait_for 5 said "$SER2NET_URL (COM121) has gone away" ||
        fail "the window did not notice ser2net go"
    sleep 2
    [ "$(grep -cF "has gone away" "$work/program.log")" = 1 ] ||
        fail "the lost connection was reported more than once: $(grep -F "gone" "$work/program.log")"
    shot remote-gone
    # The server comes back on the same port: the window binds it again by itself.
    "$SER2NET" -n -d -u -c "$remote/ser2net.yaml" >"$remote/ser2net-again.log" 2>&1 &
    SER2NET_PID=$!
    wait_for 20 said "Reconnected to $SER2NET_URL" ||
        remote_fail "the window did not bind the server again by itself"
    sleep 0.5
    answers=$(grep -aoF "Card 00 Ts-Plexo4" "$remote/sent" | wc -l)
    key alt+s
    wait_for 5 test "$(grep -aoF "Card 00 Ts-Plexo4" "$remote/sent" | wc -l)" -gt "$answers" ||
        remote_fail "no status answer across the network after the reconnect"
    shot remote-reconnected
    ser2net_stop
else
    echo "ser2net is not installed: no step across the network" >&2
fi

# 14. SIGTERM ends the program as File > Exit does: it exits with status 0 and lets its port go
# with the exclusive mode cleared, so a user without privileges opens the pty (root would pass
# the exclusive mode anyway: that open is tried as nobody).
sigterm="$work/sigterm"
mkdir -p "$sigterm"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
"$build/tools/cardsim" --link "$sigterm/bus" --sent-log "$sigterm/sent" --card 00 \
    >/dev/null 2>"$sigterm/sim.err" &
pids+=("$!")
wait_for 5 test -e "$sigterm/bus" || fail "cardsim did not come up for SIGTERM"
sigterm_pty=$(readlink -f "$sigterm/bus")
chmod 666 "$sigterm_pty"
for entry in "Devices/COM122=$sigterm/bus" Ports/COM=122 "Ports/Name=bus (COM122)" \
    "Ports/Identity="; do
    "$settings" set "${entry%%=*}" "${entry#*=}"
done
# Sanitizer builds only: this end is a normal one, and D-Bus keeps a buffer to the end under X.
x11_supp="$(dirname "${BASH_SOURCE[0]}")/../gui/lsan-x11.supp"
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$x11_supp" \
    "$build/gui/wexleyterm" >"$work/program.log" 2>&1 &
program=$!
pids+=("$program")
wait_for 15 grep -qaF "Ts-Plexo4" "$sigterm/sent" || fail "the window did not bind the bus"
shot before-sigterm
kill -TERM "$program"
program_ended() { [ ! -e "/proc/$program" ] || grep -q '^State:[[:space:]]*Z' "/proc/$program/status"; }
wait_for 10 program_ended || fail "SIGTERM did not end the program"
status=0
wait "$program" || status=$?
[ "$status" = 0 ] || fail "the program ended by SIGTERM with status $status"
# shellcheck disable=SC2016 # $1 is the inner shell's
if [ "$(id -u)" = 0 ]; then
    runuser -u nobody -- sh -c ': <>"$1"' sh "$sigterm_pty" ||
        fail "after SIGTERM the port stays locked for other users"
else
    sh -c ': <>"$1"' sh "$sigterm_pty" || fail "after SIGTERM the port stays locked"
fi

echo "end to end under X: all passed; screenshots in $art"
