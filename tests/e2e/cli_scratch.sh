# Sourced by the command-line tests: a scratch folder removed on exit, a private home and
# export folder (HALVIX_EXPORT_ROOT), no display, and the helpers every check uses.
# A Mac takes the home folder from CFFIXED_USER_HOME, not from HOME: both are set.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" CFFIXED_USER_HOME="$tmp/home"
unset DISPLAY
mkdir -p "$HOME"
exports="$tmp/exports"
export HALVIX_EXPORT_ROOT="$exports"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() { # run <name> <args...>: captures stdout, stderr and the exit code
    local name="$1"; shift
    "$cli" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err"
    echo $? >"$tmp/$name.rc"
}

expect_rc() { [ "$(cat "$tmp/$1.rc")" = "$2" ] || fail "$1: exit code $(cat "$tmp/$1.rc"), expected $2; stderr: $(head -5 "$tmp/$1.err")"; }
