#!/usr/bin/env bash
# The full soak: an hour of programme material through six three-band Ultra stages
# with an external key, readers and automation running. Prints the time it took.
# Usage: scripts/soak.sh [minutes]   (default 60)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh" --target vantor_soak
xvfb-run -a "$BUILD/tools/soak/vantor_soak" --minutes "${1:-60}"
