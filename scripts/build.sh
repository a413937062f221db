#!/usr/bin/env bash
# Configures and builds everything (plug-in, tools, tests) into build/.
# Usage: scripts/build.sh [extra cmake --build arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/setup.sh"

# ccache hits across build folders and clones of the repository.
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"

cmake -S "$ROOT" -B "$BUILD" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release
# The LV2 manifest step loads the plug-in and opens its editor, which needs a display.
xvfb-run -a -s "-screen 0 1280x1024x24" cmake --build "$BUILD" -j "$(nproc)" "$@"
