#!/usr/bin/env bash
# tools/long_runs/every_thread_count.sh [BUILD]: the banded renders of every
# combination of settings compared at every thread count (1, 2, 3 and 8;
# 2, 3 and 8 for the images drawn in strips), where the tests compare each
# at one count in turn. BUILD is a build folder (default build/); under
# build-tsan/ or build-asan/ the sweep runs under that sanitizer.
set -euo pipefail
build="$(cd "${1:-$(dirname "$0")/../../build}" && pwd)"
cd "$build"
export TESSERLACE_EVERY_THREAD_COUNT=1 TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"
render/tests/render_tests --gtest_filter='Threads.*Bytes' --gtest_brief=1
if [[ -x engine/tests_run/engine_run_test ]]; then
  engine/tests_run/engine_run_test --gtest_filter='*EnginePatternThreads.*' --gtest_brief=1
fi
