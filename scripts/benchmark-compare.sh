#!/usr/bin/env bash
# Side-by-side speed of Vantor and Debian's own compressors, all hosted through JUCE:
# installs the yardstick plug-ins when missing, builds Vantor's VST3 and the comparison
# tool, and prints each real-time factor with its ratio to LSP Compressor Stereo.
# Usage: scripts/benchmark-compare.sh [--rounds N] [--seconds S]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"

YARDSTICK_PACKAGES=(lsp-plugins-lv2 calf-plugins)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for pkg in "${YARDSTICK_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "[benchmark] installing: ${missing[*]}"
    as_root apt-get update -q
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bash "$ROOT/scripts/build.sh" --target Vantor_VST3 vantor_compare_bench
xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/tools/benchmarks/vantor_compare_bench" "$@"
