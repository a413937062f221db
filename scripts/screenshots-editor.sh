#!/usr/bin/env bash
# Screenshots of the plug-in's editor in its real web view under Xvfb: the four sizes
# with audio running, and the preset menu open. Usage: bash scripts/screenshots-editor.sh OUTDIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(mkdir -p "${1:?usage: scripts/screenshots-editor.sh OUTDIR}" && cd "$1" && pwd)"
bash "$root/scripts/build.sh" --target vantor_editor_shots
# 1600 x 1000 holds the largest size (1500 x 700 at 100 %).
xvfb-run -a -s "-screen 0 1600x1000x24" "${VANTOR_BUILD_DIR:-$root/build}/tools/editor-shots/vantor_editor_shots" "$out"
