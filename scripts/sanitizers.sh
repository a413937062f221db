#!/usr/bin/env bash
# Builds and runs the instrumented test programs with clang:
#   asan: AddressSanitizer + UndefinedBehaviorSanitizer over the engine and processor
#         tests, and the fuzz targets (same instrumented build) for a fixed number of runs;
#   tsan: ThreadSanitizer over the processor's multi-threaded tests.
# Each gets its own build folder holding only the targets it runs.
# Usage: scripts/sanitizers.sh [asan|tsan]...   (both when none is named)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# clang, its sanitizer and libFuzzer runtimes, and llvm-symbolizer for the reports' stacks.
VANTOR_EXTRA_PACKAGES="${VANTOR_EXTRA_PACKAGES:-} clang-14 libclang-rt-14-dev llvm-14" bash "$ROOT/scripts/setup.sh"

export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
SUPPRESSIONS="$ROOT/tests/sanitizers"

configure() { # folder, instrumentation of our sources, extra cmake arguments
    local folder="$1" instrument="$2"
    shift 2
    # JUCE's modules: plain, quick to compile, line tables for the reports' stacks.
    # The sanitizer runtimes are linked into every program.
    cmake -S "$ROOT" -B "$folder" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -fno-omit-frame-pointer -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -fno-omit-frame-pointer -DNDEBUG" \
        -DVANTOR_INSTRUMENT="-g $instrument" \
        -DCMAKE_EXE_LINKER_FLAGS="$instrument" -DCMAKE_SHARED_LINKER_FLAGS="$instrument" "$@" >/dev/null
}

run_asan() {
    local build="${VANTOR_ASAN_BUILD_DIR:-$ROOT/build-asan}"
    echo "== ASan + UBSan build ($build)"
    # Coverage instrumentation everywhere so the fuzz targets, built here too, see into our code.
    configure "$build" "-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link" \
        -DVANTOR_FUZZERS=ON
    cmake --build "$build" -j 2 --target vantor_engine_tests vantor_processor_tests \
        vantor_fuzz_StateBlock vantor_fuzz_PresetFile vantor_fuzz_SettingsFile \
        vantor_fuzz_PageMessage
    [ -z "${VANTOR_SANITIZER_BUILD_ONLY:-}" ] || return 0
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    echo "== ASan + UBSan: tests"
    "$build/tests/engine/vantor_engine_tests" --gtest_brief=1
    xvfb-run -a "$build/tests/processor/vantor_processor_tests" --gtest_brief=1
    echo "== ASan + UBSan: fuzz targets over the kept corpus"
    ctest --test-dir "$build" -L fuzz --output-on-failure
}

run_tsan() {
    local build="${VANTOR_TSAN_BUILD_DIR:-$ROOT/build-tsan}"
    echo "== TSan build ($build)"
    configure "$build" "-fsanitize=thread" -DVANTOR_INSTRUMENT_JUCE_MODULES="juce_core;juce_events"
    cmake --build "$build" -j 2 --target vantor_processor_tests
    [ -z "${VANTOR_SANITIZER_BUILD_ONLY:-}" ] || return 0
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPPRESSIONS/tsan.supp"
    echo "== TSan: threaded tests"
    xvfb-run -a "$build/tests/processor/vantor_processor_tests" --gtest_brief=1 \
        --gtest_filter='Concurrency*:*Thread*:*Fft*'
}

runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(asan tsan)
for run in "${runs[@]}"; do
    case "$run" in
        asan) run_asan ;;
        tsan) run_tsan ;;
        *) echo "unknown sanitizer run: $run" >&2; exit 2 ;;
    esac
done
