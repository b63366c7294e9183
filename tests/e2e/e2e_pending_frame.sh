#!/usr/bin/env bash
# The run blocks the app's message thread, so the pending GENERATE button must be on
# the screen before the run begins. Starts the stand-alone app under gdb in a private X
# display with a breakpoint at the start of the run; when it is hit (the app frozen
# inside the run, before any work), the screen is photographed and the button must
# show its pending, dimmed look. Exit 77 (skipped) where gdb cannot trace a process.
set -u
app="$1"
tmp=$(mktemp -d)
gdb_pid=""
xvfb_pid=""
inferior() { [ -n "$gdb_pid" ] && pgrep -P "$gdb_pid" | head -n 1; }
cleanup()
{
    local pid
    pid=$(inferior)
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    [ -n "$gdb_pid" ] && kill "$gdb_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/gdb.log" ] && sed 's/^/gdb: /' "$tmp/gdb.log" | tail -n 40; exit 1; }

command -v gdb >/dev/null || { echo "SKIP: gdb is not installed"; exit 77; }
if ! gdb -q -nx -batch -ex run --args /bin/true >/dev/null 2>&1; then
    echo "SKIP: gdb cannot trace processes here"
    exit 77
fi

display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# The breakpoint's commands run while the app is stopped at the run's first instruction:
# what the screenshot shows is what the app had sent to the X server before the run.
cat >"$tmp/run.gdb" <<EOF
set pagination off
set confirm off
handle SIGPIPE nostop noprint pass
set breakpoint pending on
break halvix::HalvixAudioProcessor::generateTop3
commands
silent
shell import -window root "$tmp/during.png"; touch "$tmp/during.done"
continue
end
run
EOF

mkdir -p "$tmp/home"
HOME="$tmp/home" gdb -q -nx -batch -x "$tmp/run.gdb" --args "$app" >"$tmp/gdb.log" 2>&1 &
gdb_pid=$!

window=""
for _ in $(seq 300); do
    for w in $(xdotool search --name halvix 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        if [ "$WIDTH" -ge 1000 ] && [ "$HEIGHT" -ge 700 ]; then window=$w; break 2; fi
    done
    kill -0 "$gdb_pid" 2>/dev/null || fail "the app exited early"
    sleep 0.1
done
[ -n "$window" ] || fail "no halvix window appeared"
grep -q "Breakpoint 1 at" "$tmp/gdb.log" || fail "no breakpoint at the start of the run"
eval "$(xdotool getwindowgeometry --shell "$window")"
ox=$((X + (WIDTH - 1000) / 2))
oy=$((Y + HEIGHT - 700 - (WIDTH - 1000) / 2))

# Blue (0-255) averaged over a 6 x 6 patch at the GENERATE button's left end, clear of
# its text: the accent gradient when enabled, 40 % of it over black while pending.
button_blue() { convert "$1" -crop "6x6+$((ox + 356))+$((oy + 117))" +repage -resize '1x1!' -format '%[fx:int(255*b)]' info:; }

# The window has been drawn once the enabled button is.
for _ in $(seq 100); do
    import -window root "$tmp/before.png"
    [ "$(button_blue "$tmp/before.png")" -ge 150 ] && break
    sleep 0.1
done
before=$(button_blue "$tmp/before.png")
[ "$before" -ge 150 ] || fail "the enabled GENERATE button was never drawn (blue $before)"

# GENERATE TOP 3 spans 340..660 x 94..146 in the editor.
xdotool mousemove $((ox + 500)) $((oy + 120)) click 1

for _ in $(seq 300); do
    [ -f "$tmp/during.done" ] && break
    sleep 0.1
done
[ -f "$tmp/during.done" ] || fail "the run did not start after the click"

during=$(button_blue "$tmp/during.png")
[ "$during" -lt 130 ] || fail "the run began before the pending button reached the screen (blue $during, $before before the click)"

# The run goes on to file its results.
for _ in $(seq 200); do
    [ -n "$(find "$tmp/home/halvix_exports" -mindepth 2 -maxdepth 2 -name progressions.json 2>/dev/null)" ] && break
    sleep 0.1
done
[ -n "$(find "$tmp/home/halvix_exports" -mindepth 2 -maxdepth 2 -name progressions.json 2>/dev/null)" ] \
    || fail "the run filed nothing"
echo "pending button on screen when the run began (blue $during, $before before the click)"
