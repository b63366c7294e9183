#!/usr/bin/env bash
# Makes the Debian package from the current build with CPack, unpacks it with
# dpkg-deb (nothing is installed on the system) and checks it as a user would
# meet it: its files, its control data, the installed command-line tool, the LV2
# bundle as lilv sees it, the desktop entry, the app itself, and lintian.
#   package_test.sh <cpack> <build dir> <lilv bundle check script>
set -u
cpack="$1"
build_dir="$2"
lilv_check="$3"
tmp=$(mktemp -d)
app_pid=""
trap '[ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Into a folder of its own, so a package made by scripts/package is left alone.
if ! "$cpack" --config "$build_dir/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"; echo "FAIL: cpack"; exit 1
fi
shopt -s nullglob
debs=("$tmp"/out/halvix_*.deb)
[ ${#debs[@]} -eq 1 ] || { ls "$tmp/out"; echo "FAIL: expected one halvix_<version>_<arch>.deb"; exit 1; }
deb="${debs[0]}"
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(basename "$deb")" = "halvix_$(field Version)_$(dpkg --print-architecture).deb" ] \
    || fail "file name $(basename "$deb") does not match its version and architecture"

# Run-time dependencies: computed from the binaries (ALSA and FreeType are linked),
# plus the X11 libraries JUCE opens by name.
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for dep in libasound2 libfreetype6 libsimdjson14 libstdc++6 libc6 libx11-6 libxext6 libxcursor1 libxinerama1 libxrandr2; do
    grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep: $depends"
done
[ "$(field Section)" = sound ] || fail "Section: $(field Section)"
[ "$(field Description | wc -l)" -ge 5 ] || fail "no long description: $(field Description)"

dpkg-deb -x "$deb" "$tmp/root"
root="$tmp/root"
usr="$root/usr"

# Exactly these files: nothing missing, nothing from the build tree slipping in.
(cd "$root" && find . -type f -o -type l | sed 's|^\./|/|' | sort) >"$tmp/files"
sort >"$tmp/expected" <<'FILES'
/usr/bin/halvix
/usr/bin/halvix-cli
/usr/lib/lv2/halvix.lv2/dsp.ttl
/usr/lib/lv2/halvix.lv2/libhalvix.so
/usr/lib/lv2/halvix.lv2/manifest.ttl
/usr/lib/lv2/halvix.lv2/ui.ttl
/usr/lib/vst3/halvix.vst3/Contents/Resources/moduleinfo.json
/usr/lib/vst3/halvix.vst3/Contents/x86_64-linux/halvix.so
/usr/share/applications/halvix.desktop
/usr/share/bash-completion/completions/halvix-cli
/usr/share/doc/halvix/README.md
/usr/share/doc/halvix/changelog.gz
/usr/share/doc/halvix/copyright
/usr/share/icons/hicolor/128x128/apps/halvix.png
/usr/share/icons/hicolor/256x256/apps/halvix.png
/usr/share/icons/hicolor/48x48/apps/halvix.png
/usr/share/icons/hicolor/64x64/apps/halvix.png
/usr/share/man/man1/halvix-cli.1.gz
/usr/share/man/man1/halvix.1.gz
FILES
diff -u "$tmp/expected" "$tmp/files" >"$tmp/files.diff" || fail "file list differs from the expected one:
$(cat "$tmp/files.diff")"

# A new version needs its changelog entry.
changelog_version=$(zcat "$usr/share/doc/halvix/changelog.gz" 2>/dev/null | sed -n '1s/^halvix (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$(field Version)" ] \
    || fail "the changelog's latest entry is for '$changelog_version', the package is $(field Version)"

# Binaries stripped; the plug-ins' shared objects are loaded, never run.
for f in "$usr/bin/halvix" "$usr/bin/halvix-cli" "$usr"/lib/lv2/halvix.lv2/*.so "$usr"/lib/vst3/halvix.vst3/Contents/*/*.so; do
    file -b "$f" | grep -q ', stripped' || fail "not stripped: ${f#"$root"}"
    case "$f" in *.so) [ -x "$f" ] && fail "executable bit on ${f#"$root"}" ;; esac
done

# Each icon has the size its folder names.
for icon in "$usr"/share/icons/hicolor/*/apps/halvix.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," || fail "${icon#"$root"}: $(file -b "$icon")"
done

# The menu entry: valid, and naming a program and an icon that the package has.
desktop="$usr/share/applications/halvix.desktop"
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" >"$tmp/desktop.log" 2>&1 || fail "desktop-file-validate: $(cat "$tmp/desktop.log")"
    # It exits 0 on errors it calls "will be fatal in the future": any output fails.
    [ -s "$tmp/desktop.log" ] && fail "desktop-file-validate says: $(cat "$tmp/desktop.log")"
    grep -qx 'Categories=AudioVideo;Audio;Midi;' "$desktop" || fail "desktop entry categories"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$usr/bin/$exec_name" ] || fail "desktop entry runs '$exec_name', which the package does not install"
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$usr/share/icons/hicolor/256x256/apps/$icon_name.png" ] || fail "desktop entry icon '$icon_name' is not installed"
fi

# The installed command-line tool, in a private home folder.
export HOME="$tmp/home"
mkdir -p "$HOME"
cli_out=$(env -u DISPLAY "$usr/bin/halvix-cli" generate --key "A minor" --engine zentri 2>"$tmp/cli.err")
cli_rc=$?
[ "$cli_rc" -eq 0 ] || fail "installed halvix-cli exited $cli_rc: $(cat "$tmp/cli.err")"
folder=$(sed -n 3p <<<"$cli_out") # after the seed and the status line
case "$folder" in
    "$HOME/halvix_exports/"*_a_minor) ;;
    *) fail "installed halvix-cli printed: $cli_out" ;;
esac
[ "$(ls "$folder" 2>/dev/null | grep -c '^rank_[123]_.*\.mid$')" -eq 3 ] || fail "installed halvix-cli left no three rank files in $folder"

# The installed LV2 bundle as Debian's lilv finds it through LV2_PATH.
listed=$(LV2_PATH="$usr/lib/lv2" lv2ls)
grep -qxF "urn:halvix:plugins:halvix" <<<"$listed" || fail "lv2ls through LV2_PATH lists: $listed"
"$lilv_check" "$usr/lib/lv2" >"$tmp/lilv.log" 2>&1 || fail "installed LV2 bundle: $(cat "$tmp/lilv.log")"

# The installed app opens its window (only where there is a display).
if [ -n "${DISPLAY:-}" ]; then
    "$usr/bin/halvix" >"$tmp/app.log" 2>&1 &
    app_pid=$!
    shown=0
    for _ in $(seq 120); do
        if xdotool search --all --pid "$app_pid" --class halvix >/dev/null 2>&1; then shown=1; break; fi
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.25
    done
    [ "$shown" -eq 1 ] || fail "the installed app showed no window: $(cat "$tmp/app.log")"
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
fi

# Debian's own checker: no errors and no warnings (informational tags are listed).
if ! lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1; then
    fail "lintian: $(grep -v 'root privileges' "$tmp/lintian.log")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the package installs what it should"
