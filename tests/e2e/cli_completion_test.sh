#!/usr/bin/env bash
# The bash completion script, sourced in a bash with Debian's bash-completion as a user's
# shell has it: commands, each command's options and the engines complete.
#   cli_completion_test.sh <completion script> <halvix-cli>
set -u
script="$1"
cli="$2"
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "SKIP: no $framework (the bash-completion package)"; exit 77; }
source "$(dirname "$0")/cli_scratch.sh"

# complete <line>: what bash offers for the line, the cursor at its end, one per line.
complete_line() {
    bash --norc --noprofile -c '
        source "$1"; source "$2"
        COMP_LINE="$3"; COMP_POINT=${#COMP_LINE}
        eval "COMP_WORDS=($3)"
        [[ $3 == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _halvix_cli halvix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$framework" "$script" "$1"
}

expect() { # expect <line> <expected, space-separated, sorted>
    local got
    got=$(complete_line "$1" | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$2" ] || fail "'$1' completes to '$got', expected '$2'"
}

expect "halvix-cli ge" "generate"
expect "halvix-cli e" "engines"
expect "halvix-cli --v" "--version"
expect "halvix-cli generate --engine " "Brisko Orvell Tandu Zentri"
expect "halvix-cli history --engine T" "Tandu"
expect "halvix-cli generate --r" "--random --runs"
expect "halvix-cli pack --r" "--resume --runs-per"
expect "halvix-cli pack --engines zentri,B" "zentri,Brisko"
expect "halvix-cli generate --bpm " ""

# The engines it offers are the ones halvix-cli has.
engines=$("$cli" engines | cut -d' ' -f1 | sort | tr '\n' ' ' | sed 's/ $//')
expect "halvix-cli generate --engine " "$engines"

# Checked by bash itself: the script defines the function and registers it.
bash --norc --noprofile -c 'source "$1"; source "$2"; complete -p halvix-cli' _ "$framework" "$script" | grep -q -- '-F _halvix_cli halvix-cli$' \
    || fail "the script does not register its completion for halvix-cli"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "bash completes halvix-cli"
