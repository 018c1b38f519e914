#!/usr/bin/env bash
# tools/long_runs/run.sh [BUILD]: the test cases whose long runs stay out of
# the test suite, run whole (TESSERLACE_LONG_RUNS): the banded renders of
# every combination of settings at every thread count, where the tests take
# one count in turn; the 600 hostile scenes, where they take 300; and in the
# PowerPC build (BUILD build-ppc/, under qemu-ppc) every round of the
# renderer's many-round cases, where its tests run the first. BUILD is a
# build folder (default build/); under build-asan/ or build-tsan/ the runs
# are under that sanitizer (build-tsan/ has the renderer's tests only).
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../../build}" && pwd)"
cd "$build"
export TESSERLACE_LONG_RUNS=1 TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"
if grep -q '^CMAKE_TOOLCHAIN_FILE:.*powerpc' CMakeCache.txt; then
  qemu-ppc -L /usr/powerpc-linux-gnu render/tests/render_tests --gtest_brief=1 \
    --gtest_filter='Patch.PlannedBezierSamplingMatchesThePlainLoopOnStackedPatches:FastPaths.*:EdgeAA.CoverageLanesAreBandCoverage'
  exit
fi
render/tests/render_tests --gtest_filter='Threads.*Bytes:RandomScenes.*' --gtest_brief=1
if [[ -x engine/tests_run/engine_run_test ]]; then
  engine/tests_run/engine_run_test --gtest_filter='*EnginePatternThreads.*' --gtest_brief=1
fi
