#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Idempotent: installs only what is missing. Safe to run on every build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DEPS="${VANTOR_DEPS_DIR:-$ROOT/.deps}"

SYSTEM_PACKAGES=(
    build-essential cmake ccache pkg-config git
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libwebkit2gtk-4.1-dev libgtk-3-dev libasound2-dev libfreetype-dev libfontconfig-dev
    libcurl4-openssl-dev libflac-dev libvorbis-dev libogg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxrender-dev
    libpng-dev libjpeg-dev
    xvfb xauth lilv-utils
    debian-archive-keyring
    nodejs npm chromium fonts-roboto
)
# Callers add packages of their own (the benchmark script its yardstick plug-ins).
read -r -a EXTRA_PACKAGES <<< "${VANTOR_EXTRA_PACKAGES:-}"
SYSTEM_PACKAGES+=("${EXTRA_PACKAGES[@]}")

log() { echo "[setup] $*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_system_packages() {
    local missing=()
    for pkg in "${SYSTEM_PACKAGES[@]}"; do
        # node may come from another source than Debian's nodejs package
        if [ "$pkg" = nodejs ] && command -v node >/dev/null; then continue; fi
        if [ "$pkg" = npm ] && command -v npm >/dev/null; then continue; fi
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        log "installing: ${missing[*]}"
        as_root apt-get update -q
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# The mirror this machine already uses, read from its own apt configuration.
debian_mirror() {
    local uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; ++i) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "no Debian mirror found in the apt configuration" >&2; exit 1; }
    echo "$uri"
}

# JUCE 8.0.6 and the Debian 13 runtime its helper programs need, extracted into
# .deps without touching the system's package state.
JUCE_VERSION="8.0.6+ds-2"
JUCE_STAMP="$DEPS/juce-$JUCE_VERSION.stamp"

fetch_juce() {
    [ -f "$JUCE_STAMP" ] && return 0
    log "fetching JUCE $JUCE_VERSION into $DEPS"
    local apt="$DEPS/apt" pkgs="$DEPS/pkgs" root="$DEPS/juce"
    rm -rf "$apt" "$pkgs" "$root"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$pkgs" "$root"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(debian_mirror) trixie main" > "$apt/sources.list"
    local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
                -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
    apt-get "${opts[@]}" update -q
    local rt_pkgs=(libc6 libstdc++6 libgcc-s1)
    (cd "$pkgs" && apt-get "${opts[@]}" download "${rt_pkgs[@]}")
    local pkg
    for pkg in juce-modules-source juce-modules-source-data juce-tools; do
        # The pinned build first; if the archive has moved on, any 8.0.6 build of it.
        (cd "$pkgs" && apt-get "${opts[@]}" download "$pkg=$JUCE_VERSION" 2>/dev/null \
            || apt-get "${opts[@]}" download "$pkg")
    done
    for deb in "$pkgs"/juce-*.deb; do
        case "$(dpkg-deb -f "$deb" Version)" in
            8.0.6*) ;;
            *) echo "[setup] $deb is not JUCE 8.0.6" >&2; exit 1 ;;
        esac
    done
    for deb in "$pkgs"/*.deb; do dpkg-deb -x "$deb" "$root"; done
    wrap_juce_tools "$root"
    relocate_cmake_files "$root"
    touch "$JUCE_STAMP"
}

# The helper programs are linked against Debian 13's C library: run them through
# its loader, with the system's own libraries after the extracted runtime.
wrap_juce_tools() {
    local root="$1" rt="$1/usr/lib/x86_64-linux-gnu" tool
    local sys_libs="/lib/x86_64-linux-gnu:/usr/lib/x86_64-linux-gnu"
    for tool in juceaide juce_vst3_helper juce_lv2_helper; do
        local path
        path=$(find "$root" -type f -name "$tool" | head -n 1)
        [ -n "$path" ] || continue
        mv "$path" "$path.bin"
        cat > "$path" <<WRAP
#!/bin/sh
exec "$rt/ld-linux-x86-64.so.2" --library-path "$rt:$sys_libs" "$path.bin" "\$@"
WRAP
        chmod +x "$path"
    done
}

relocate_cmake_files() {
    local root="$1"
    grep -rlE '(/usr/(lib|share|include|bin))' "$root/usr/lib/x86_64-linux-gnu/cmake" 2>/dev/null | while read -r f; do
        sed -i -E "s#([\" ;(=]|^)/usr/(lib|share|include|bin)#\1$root/usr/\2#g" "$f"
    done
}

install_web_packages() {
    if [ -f "$ROOT/web/package-lock.json" ]; then
        local stamp="$ROOT/web/node_modules/.lock-stamp"
        if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/web/package-lock.json" "$stamp"; then
            log "installing the page's npm packages"
            (cd "$ROOT/web" && npm ci --no-audit --no-fund)
            cp "$ROOT/web/package-lock.json" "$stamp"
        fi
    fi
}

install_system_packages
fetch_juce
install_web_packages
log "done"
