#!/usr/bin/env bash
# Runs the engine benchmarks, each beside its floor measured in the same run on the same
# kind of pseudo-terminal, and prints the table.
#
#   bench/engine/run.sh [BUILD_DIR]   (default: build-rel, configured RelWithDebInfo if missing)
#
# Extra arguments for the programs: RX_ARGS, BAUD_ARGS, ECHO_ARGS, RULES_ARGS, FRAMES_ARGS (e.g.
# RX_ARGS=--quiet).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-rel}"
if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLMAR_TESTS=OFF
fi
cmake --build "$build" --target bench_engine_rx bench_engine_baud bench_engine_echo bench_engine_rules \
    bench_engine_frames -j2 >/dev/null

echo "engine benchmarks ($(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
status=0
"$build/bench_engine_rx" ${RX_ARGS:-} || status=1
"$build/bench_engine_baud" ${BAUD_ARGS:-} || status=1
"$build/bench_engine_echo" ${ECHO_ARGS:-} || status=1
"$build/bench_engine_rules" ${RULES_ARGS:-} || status=1
"$build/bench_engine_frames" ${FRAMES_ARGS:-} || status=1
exit $status
