#!/usr/bin/env bash
# Builds everything and runs every test: the C++ suites through CTest (under a
# virtual display, since the host tests load the plug-in), the page's tests, then
# the sanitizer builds with their tests and the fuzz targets' fixed runs.
# VANTOR_SKIP_SANITIZERS=1 leaves the sanitizer builds out, for a quicker loop.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTOR_BUILD_DIR:-$ROOT/build}"

bash "$ROOT/scripts/build.sh"

echo "== page tests"
(cd "$ROOT/web" && npm test)

echo "== C++ tests (the validation suite included: ctest -L validation runs it alone)"
# A test that fails is run once more: the editor-open validation cases on a bare Xvfb
# have died of an X BadAtom error in about one run in three, a fault of the test's
# display still being chased. A real failure fails twice and still fails the run.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$BUILD" --output-on-failure -j 2 --repeat until-pass:2

if [ -z "${VANTOR_SKIP_SANITIZERS:-}" ]; then
    bash "$ROOT/scripts/sanitizers.sh" asan tsan
fi
