#!/usr/bin/env bash
# release_install_test.sh <cmake> <source folder> <scratch build folder>
# The release recipe, minus what only a Mac has: a build configured with the release
# settings (no tests, no benchmarks) builds what a release ships (the halvix_release
# target) and `cmake --install` puts all of it into a scratch prefix: every install rule
# finds its file, and nothing is missing; installed for one user (--prefix ~/.local), the
# plug-ins land in ~/.vst3 and ~/.lv2. The scratch build sits beside the normal build,
# at the same depth, and the build's ccache launcher hashes the source tree's paths
# relative to the build folder, so ccache serves its compiles from the normal build's:
# only the links are done again.
set -u
cmake="$1"
src="$2"
dir="$3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Linking the VST3 and LV2 bundles runs JUCE's helper, which makes a processor on the
# default export folder: that is a scratch home's here, never the user's. ccache keeps
# the user's cache and settings.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache --get-config cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}"
ccache_config="${CCACHE_CONFIGPATH:-${XDG_CONFIG_HOME:-$HOME/.config}/ccache/ccache.conf}"
[ -f "$ccache_config" ] && export CCACHE_CONFIGPATH="$ccache_config"
export HOME="$tmp/home" CFFIXED_USER_HOME="$tmp/home"
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$cmake" -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DHALVIX_BUILD_TESTS=OFF -DHALVIX_BUILD_BENCHMARKS=OFF >"$tmp/configure.log" 2>&1 \
    || { tail -20 "$tmp/configure.log"; echo "FAIL: the release settings do not configure"; exit 1; }
"$cmake" --build "$dir" --parallel 1 --target halvix_release >"$tmp/build.log" 2>&1 \
    || { tail -20 "$tmp/build.log"; echo "FAIL: halvix_release does not build"; exit 1; }
echo "built: $(grep -c 'Linking' "$tmp/build.log") links, $(grep -c 'Building' "$tmp/build.log") compiles"

prefix="$tmp/prefix"
"$cmake" --install "$dir" --prefix "$prefix" >"$tmp/install.log" 2>&1 \
    || { tail -20 "$tmp/install.log"; echo "FAIL: cmake --install stopped"; exit 1; }

for path in bin/halvix bin/halvix-cli; do
    [ -x "$prefix/$path" ] || fail "$path was not installed"
done
for path in lib/vst3/halvix.vst3/Contents lib/lv2/halvix.lv2/manifest.ttl share/applications/halvix.desktop \
            share/icons/hicolor/256x256/apps/halvix.png share/man/man1/halvix-cli.1.gz \
            share/bash-completion/completions/halvix-cli; do
    [ -e "$prefix/$path" ] || fail "$path was not installed"
done
"$prefix/bin/halvix-cli" --help >/dev/null 2>&1 || fail "the installed halvix-cli does not run"

# One user's install: the plug-ins go where hosts look for one user's, not under ~/.local/lib.
"$cmake" --install "$dir" --prefix "$HOME/.local" >"$tmp/user.log" 2>&1 \
    || { tail -20 "$tmp/user.log"; echo "FAIL: cmake --install --prefix ~/.local stopped"; exit 1; }
for path in .local/bin/halvix .local/bin/halvix-cli .vst3/halvix.vst3/Contents .lv2/halvix.lv2/manifest.ttl; do
    [ -e "$HOME/$path" ] || fail "--prefix ~/.local: ~/$path was not installed"
done
[ -e "$HOME/.local/lib" ] && fail "--prefix ~/.local: plug-ins in ~/.local/lib, where no host looks: $(ls -R "$HOME/.local/lib" | head -5)"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the release build installs: $(find "$prefix" -type f | wc -l | tr -d ' ') files"
