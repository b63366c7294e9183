#!/usr/bin/env bash
# jalv, the LV2 reference host, instantiates the plug-in on a private JACK server with
# the dummy driver (no sound card): the plug-in's JACK ports are exactly two audio
# outputs, and jalv's console lists the plug-in's preset, then quits cleanly.
# Usage: jalv_test.sh <folder holding halvix.lv2>
set -uo pipefail
# The plug-in's JUCE side opens the X display even in a headless host, and without
# DISPLAY it tries :0.0, whatever server that is; give it a virtual display of its own.
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi
lv2_dir="$(cd "$1" && pwd)"
uri="urn:halvix:plugins:halvix"
tmp=$(mktemp -d)
export HOME="$tmp/home"
mkdir -p "$HOME"
# A server of our own, so that parallel tests and a user's JACK are never touched.
export JACK_DEFAULT_SERVER="halvix-test-$$"
export LV2_PATH="$lv2_dir"
client="halvix_jalv"
jackd_pid="" jalv_pid=""
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2>/dev/null
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null
    [ -n "$jackd_pid" ] && wait "$jackd_pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
for tool in jalv jackd jack_lsp jack_wait; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian: jalv jackd2; ./scripts/test installs them)"; exit 1; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

jackd --no-realtime -d dummy -r 48000 -p 1024 >"$tmp/jackd.log" 2>&1 &
jackd_pid=$!
if ! jack_wait -w -t 30 >/dev/null 2>&1; then
    echo "FAIL: the JACK server did not come up:"; cat "$tmp/jackd.log"; exit 1
fi

# jalv reads console commands from stdin until it ends.
mkfifo "$tmp/commands"
jalv -x -n "$client" "$uri" <"$tmp/commands" >"$tmp/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$tmp/commands"

# jalv registers its ports one by one: wait until its list has settled.
ports="" previous=""
for _ in $(seq 1 100); do
    ports=$(jack_lsp -t -p "$client" 2>/dev/null)
    grep -q "^$client:" <<<"$ports" && [ "$ports" = "$previous" ] && break
    kill -0 "$jalv_pid" 2>/dev/null || break
    previous="$ports"
    sleep 0.3
done
echo "$ports"
names=$(grep "^$client:" <<<"$ports" | sort | tr '\n' ' ')
[ "$names" = "$client:audio_out_1 $client:audio_out_2 " ] || fail "JACK ports: '$names', expected the two audio outputs"
[ "$(grep -c 'properties: output,' <<<"$ports")" -eq 2 ] || fail "both ports must be outputs"
[ "$(grep -c '32 bit float mono audio' <<<"$ports")" -eq 2 ] || fail "both ports must carry audio"

printf 'presets\n' >&3
exec 3>&-
status=""
for _ in $(seq 1 300); do
    kill -0 "$jalv_pid" 2>/dev/null || { wait "$jalv_pid"; status=$?; break; }
    sleep 0.1
done
jalv_pid_done="$jalv_pid"
[ -n "$status" ] && jalv_pid=""
cat "$tmp/jalv.log"
[ "$status" = 0 ] || fail "jalv (pid $jalv_pid_done) did not quit cleanly when its input ended (status '${status:-still running}')"
grep -qx "Plugin: *$uri" "$tmp/jalv.log" || fail "jalv does not name the plug-in"
grep -q "$uri:preset1" "$tmp/jalv.log" || fail "jalv does not list the plug-in's preset"
grep -qi 'error\|fail' "$tmp/jalv.log" && fail "jalv reports an error"

[ $failures -eq 0 ] && echo "jalv runs $uri with two audio outputs on a private JACK server"
exit $((failures > 0))
