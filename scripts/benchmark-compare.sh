#!/usr/bin/env bash
# Side-by-side speed of Vantor and Debian's own compressors, all hosted through JUCE:
# installs the yardstick plug-ins when missing (through the set-up script), builds Vantor's
# VST3 and the comparison tool, and prints each real-time factor with its ratio to LSP
# Compressor Stereo.
# Usage: scripts/benchmark-compare.sh [--rounds N] [--seconds S] [--only TEXT] [--vantor BUNDLE]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"

VANTOR_EXTRA_PACKAGES="lsp-plugins-lv2 calf-plugins" \
    bash "$ROOT/scripts/build.sh" --target Vantor_VST3 vantor_compare_bench
xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/tools/benchmarks/vantor_compare_bench" "$@"
