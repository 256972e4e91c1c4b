#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them for a while.
#   tests/fuzz/run.sh TARGET [SECONDS]     e.g. tests/fuzz/run.sh fuzz_setfile 180
# Inputs that crash are left in build-fuzz/artifacts/; copy them into the tests as regression
# cases. The corpus grows in build-fuzz/corpus/TARGET.
set -euo pipefail
cd "$(dirname "$0")/../.."
target=${1:?usage: tests/fuzz/run.sh TARGET [SECONDS]}
seconds=${2:-180}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUELLMAR_FUZZ=ON -DQUELLMAR_BENCH=OFF -DQUELLMAR_TESTS=ON >/dev/null
cmake --build build-fuzz --target "$target" -j"$(nproc)"
mkdir -p "build-fuzz/corpus/$target" build-fuzz/artifacts
"build-fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
    -artifact_prefix=build-fuzz/artifacts/ "build-fuzz/corpus/$target"
