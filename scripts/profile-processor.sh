#!/usr/bin/env bash
# Instructions per stereo frame of the processor's block, by function, from callgrind: a
# count that stays the same on a loaded machine, unlike timings. Builds the processor
# benchmark, runs one of its cases under callgrind with collection only inside the block,
# and prints the figures (total, processor side, oversampler, engine, then each function).
# Usage: scripts/profile-processor.sh [CASE=onePureStage] [TOP=25]
#   CASE: onePureStage, oneSnappyStage, defaultNormal, defaultHigh, defaultUltra,
#         sixThreeBandUltraExternal, sixSmashUltraExternal
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"
CASE="${1:-onePureStage}"
TOP="${2:-25}"

VANTOR_EXTRA_PACKAGES="valgrind" bash "$ROOT/scripts/build.sh" --target vantor_processor_bench

PROFILE="$(mktemp -d)/callgrind.out"
valgrind --tool=callgrind --callgrind-out-file="$PROFILE" --toggle-collect='VantorProcessor::processChunk*' \
    "$BUILD/tools/benchmarks/vantor_processor_bench" --benchmark_filter="^$CASE\$" --benchmark_min_time=1
python3 "$ROOT/tools/benchmarks/callgrind_per_frame.py" "$PROFILE" 512 "$TOP"
echo "Profile: $PROFILE (callgrind_annotate it for more)"
