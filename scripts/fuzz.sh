#!/usr/bin/env bash
# Runs the fuzz targets for longer than CI does, each for the given number of
# seconds (default 600), from the kept corpus. New inputs go to build-asan/fuzz-corpus/
# (copy the interesting ones into tests/fuzz/corpus/); crashes are written to the
# current folder as crash-* files.
# Usage: scripts/fuzz.sh [seconds] [target...]   targets: StateBlock PresetFile SettingsFile PageMessage
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_ASAN_BUILD_DIR:-$ROOT/build-asan}"
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(StateBlock PresetFile SettingsFile PageMessage)

VANTOR_SANITIZER_BUILD_ONLY=1 bash "$ROOT/scripts/sanitizers.sh" asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
    scratch="$BUILD/fuzz-corpus/$target"
    mkdir -p "$scratch"
    echo "== fuzzing $target for $seconds s"
    "$BUILD/tests/fuzz/vantor_fuzz_$target" -max_total_time="$seconds" -timeout=30 -max_len=8192 \
        "$scratch" "$ROOT/tests/fuzz/corpus/$target"
done
