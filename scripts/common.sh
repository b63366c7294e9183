# Shared by the run and test scripts: installs what the build needs (safe to repeat).
set -euo pipefail

HALVIX_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
HALVIX_BUILD_DIR="${HALVIX_BUILD_DIR:-$HALVIX_ROOT/build}"

# Debian 12 packages: compiler and tools, JUCE's Linux dependencies, the system codecs and
# image libraries Debian's JUCE modules link, the test tools, the editor's typefaces and
# clang with its sanitizer and libFuzzer runtimes (scripts/fuzz), what the Debian
# package is made and checked with (scripts/package and its test), the real hosts and
# synthesisers the tests drive (Ardour, jalv on JACK, the LV2 validators, TiMidity++ and
# FluidSynth with a General MIDI soundfont), and clang 16 with LLVM's libc++ and
# GoogleTest's sources for the build that stands in for the Mac (scripts/test-libcxx).
HALVIX_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    libasound2-dev libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
    libxrandr-dev libxrender-dev libfreetype-dev libfontconfig1-dev libgl-dev libglu1-mesa-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-mido xvfb xauth xdotool x11-utils imagemagick gdb
    lilv-utils fonts-inter fonts-jetbrains-mono strace
    python3-gi gir1.2-gtk-3.0 python3-pyqt5 jalv jackd2
    ardour lv2-dev serdi sordi timidity fluidsynth timgm6mb-soundfont
    clang-14 libclang-rt-14-dev clang-format
    dpkg-dev file lintian desktop-file-utils
    clang-16 libc++-16-dev libc++abi-16-dev googletest
    icnsutils  # libicns's icns2png: an independent reader of the Mac bundles' icon
    libsimdjson-dev nlohmann-json3-dev libcli11-dev bash-completion
    hyperfine faketime qtractor
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_packages [PACKAGE...]: the named packages, or the whole list; only those missing.
install_packages() {
    # Outside Debian (macOS) the README says what to install.
    command -v dpkg-query >/dev/null || return 0
    local wanted=("$@") installed missing=() p
    [ ${#wanted[@]} -gt 0 ] || wanted=("${HALVIX_PACKAGES[@]}")
    # One query for the whole list; a name dpkg has never heard of is simply not listed.
    installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null \
                  | awk '$1 == "installed" { printf "%s ", $2 }' || true) "
    for p in "${wanted[@]}"; do
        [[ "$installed" == *" $p "* ]] || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "halvix: installing ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

configure_build() {
    # A JUCE checkout named by JUCE_DIR (the route on macOS) instead of Debian's packages.
    if [ -n "${JUCE_DIR:-}" ]; then
        set -- -DJUCE_DIR="$JUCE_DIR" "$@"
    else
        "$HALVIX_ROOT/scripts/fetch-juce"
    fi
    if [ ! -f "$HALVIX_BUILD_DIR/build.ninja" ]; then
        cmake -S "$HALVIX_ROOT" -B "$HALVIX_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    fi
}

build_targets() {
    cmake --build "$HALVIX_BUILD_DIR" --parallel "$(getconf _NPROCESSORS_ONLN)" "$@"
}
