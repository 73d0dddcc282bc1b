#!/usr/bin/env bash
# Builds everything and runs every test: the main build (warnings are errors), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the concurrency tests, each fuzz
# target for a bounded time, and the layout check of scripts/check-format.sh. The main build's ctest
# summary comes last.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-deps.sh

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DVELMORANT_WERROR=ON "$@" >/dev/null
}

echo "== main build"
# Release, as scripts/install.sh builds it: the tests check the optimised code users get.
configure build/ci -DCMAKE_BUILD_TYPE=Release
cmake --build build/ci -j "$jobs"

echo "== sanitizer build (ASan + UBSan)"
# Warnings are checked by the main build; sanitizer instrumentation makes gcc warn falsely.
configure build/asan -DVELMORANT_SANITIZE=ON -DVELMORANT_WERROR=OFF -DVELMORANT_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"

echo "== thread sanitizer build"
configure build/tsan -DVELMORANT_TSAN=ON -DVELMORANT_WERROR=OFF -DVELMORANT_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs"

status=0
echo "== fuzzing"
if [ -f tests/fuzz/CMakeLists.txt ]; then
  # Warnings stay warnings here: clang words some of them differently from the main compiler.
  configure build/fuzz -DVELMORANT_FUZZ=ON -DVELMORANT_WERROR=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build build/fuzz -j "$jobs" --target velmorant_fuzz_targets
  ctest --test-dir build/fuzz -j "$jobs" --output-on-failure || status=1
fi

echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure -LE 'host-real' || status=1
echo "== thread sanitizer tests"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -j "$jobs" --output-on-failure -L concurrency || status=1

echo "== format"
bash scripts/check-format.sh >/dev/null || status=1

echo "== tests"
ctest --test-dir build/ci -j "$jobs" --output-on-failure || status=1
exit $status
