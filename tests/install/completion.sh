#!/usr/bin/env bash
# The bash completions, driven as bash drives them (COMP_WORDS, COMP_CWORD): wexleyctl's
# commands are the ones its --help lists, --device offers the ports `wexleyctl ports` gives
# (a [Devices] entry across the network among them), every option offered is one the program
# takes, and cardsim offers each of its options.
# usage: completion.sh SOURCE_DIR WEXLEYCTL CARDSIM
set -uo pipefail

src=${1:?source directory}
wexleyctl=${2:?wexleyctl}
cardsim=${3:?cardsim}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A machine without ports of its own, and settings that map one across the network.
mkdir -p "$scratch/root/sys" "$scratch/root/dev" "$scratch/root/proc" "$scratch/root/lock" \
    "$scratch/config/Corvath Terminal"
printf '[Devices]\nCOM40=rfc2217://rack-pc:7000\n' >"$scratch/config/Corvath Terminal/WexleyTerm.conf"
export WEXLEYCTL_ROOT=$scratch/root XDG_CONFIG_HOME=$scratch/config

source /usr/share/bash-completion/bash_completion || exit 1
source "$src/data/bash-completion/wexleyctl"
source "$src/data/bash-completion/cardsim"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Completes the line "$@" (the last word being completed) with PROGRAM's function; the
# offers land in $offers, one a line.
complete_line() {
    local function=$1 program=$2
    shift 2
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    offers=$(printf '%s\n' "${COMPREPLY[@]}")
}

[[ $(complete -p wexleyctl) == *"-F _wexleyctl"* ]] || fail "no completion for wexleyctl"
[[ $(complete -p cardsim) == *"-F _cardsim"* ]] || fail "no completion for cardsim"

commands=$("$wexleyctl" --help | sed -n '/^commands:/,/^[^ ]/s/^  \([a-z][a-z-]*\).*/\1/p')
[ "$(wc -l <<<"$commands")" -ge 9 ] || fail "wexleyctl --help lists too few commands: $commands"
complete_line _wexleyctl "$wexleyctl" --device /dev/ttyUSB0 ''
[ "$offers" = "$(sort <<<"$commands")" ] ||
    [ "$offers" = "$commands" ] || fail "commands offered: $offers; --help lists: $commands"
complete_line _wexleyctl "$wexleyctl" li
[ "$offers" = listen ] || fail "'li' completes to '$offers', not listen"

complete_line _wexleyctl "$wexleyctl" --device ''
grep -qx 'rfc2217://rack-pc:7000' <<<"$offers" || fail "--device offers: $offers"
# bash splits words at a colon and replaces only the part after the last one, so that is
# what is offered.
complete_line _wexleyctl "$wexleyctl" --device rfc2217://rack
[ "$offers" = //rack-pc:7000 ] || fail "--device rfc2217://rack offers: $offers"

complete_line _wexleyctl "$wexleyctl" --device /dev/ttyUSB0 cmd ''
for name in play stop stop-at-end loop pause resume select-show echo-on echo-off; do
    grep -qx "$name" <<<"$offers" || fail "cmd does not offer $name: $offers"
done
complete_line _wexleyctl "$wexleyctl" --device /dev/ttyUSB0 type --eol ''
[ "$(tr '\n' ' ' <<<"$offers")" = "cr crlf lf " ] || fail "--eol offers: $offers"

# Each option offered is one wexleyctl takes: "unknown option" would be a lie in the script.
complete_line _wexleyctl "$wexleyctl" --
[ "$(wc -l <<<"$offers")" -ge 15 ] || fail "too few options offered: $offers"
while read -r option; do
    out=$("$wexleyctl" "$option" 0 2>&1 </dev/null)
    grep -q "unknown option" <<<"$out" && fail "wexleyctl does not take $option"
done <<<"$offers"
for option in $("$wexleyctl" --help | grep -oE -- '--[a-z-]+' | sort -u); do
    grep -qx -- "$option" <<<"$offers" || fail "$option is in --help but not offered"
done

complete_line _cardsim "$cardsim" --
for option in $("$cardsim" --help | grep -oE -- '^ +--[a-z-]+' | sort -u); do
    grep -qx -- "$option" <<<"$offers" || fail "cardsim's $option is not offered: $offers"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures completion check(s) failed" >&2
    exit 1
fi
echo "completions in order"
