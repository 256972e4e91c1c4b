#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: a Release build, and a
# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer. Warnings are errors in both.
# Also checks the formatting. Arguments go to scripts/setup.sh (--no-install).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh "$@" -DQUELLMAR_WERROR=ON
jobs=$(nproc)

echo "== format check"
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run --Werror

echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUELLMAR_SANITIZE=ON "${launcher[@]}" \
    -DQUELLMAR_BENCH=OFF -DQUELLMAR_WERROR=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600
