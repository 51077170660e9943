#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the fuzzers side by side for SECONDS each and prints how many inputs
# each tried, and how fast:
#
#   tests/fuzz/run.sh SECONDS [NAME...]
#
# NAME is tile_file, setup_file, belt_file, picture_file, key_decoder or recording (all
# when none is named).  Builds build-fuzz/ first (clang, libFuzzer, ASan and
# UBSan); `run.sh --build` only builds it.  The tests run it on that build
# with FALLWERK_FUZZ_BUILD set.  What each fuzzer finds new is kept in
# build-fuzz/fuzz-corpus/NAME, so the next run goes on from there; the seeds
# are tests/fuzz/corpus/NAME.  An input that breaks a target is written to
# build-fuzz/fuzz-artifacts/; the target run on that file shows it again.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
all=(tile_file setup_file belt_file picture_file key_decoder recording)

build_fuzzers() {
  "$top/scripts/ensure-packages.sh" cmake ninja-build clang-14 libclang-rt-14-dev
  cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DFALLWERK_FUZZ=ON -DFALLWERK_TESTS=OFF -DFALLWERK_BENCH=OFF >/dev/null
  cmake --build "$top/build-fuzz"
}

if [ "${1:-}" = --build ]; then
  build_fuzzers
  exit 0
fi
[[ $# -ge 1 && $1 =~ ^[0-9]+$ ]] || { echo "usage: $0 SECONDS [${all[*]}] | $0 --build" >&2; exit 2; }
seconds=$1
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${all[@]}")

build="${FALLWERK_FUZZ_BUILD:-}"
if [ -z "$build" ]; then
  build_fuzzers
  build="$top/build-fuzz"
fi

# Inputs a little longer than the blocks that each file fills.
max_len() {
  case $1 in
    tile_file) echo 1024 ;;
    setup_file) echo 64 ;;
    belt_file) echo 2304 ;;
    picture_file) echo 8192 ;;
    key_decoder) echo 1024 ;;
    recording) echo 4096 ;;
    *) echo "unknown fuzzer: $1" >&2; return 1 ;;
  esac
}

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
pids=()
for name in "${names[@]}"; do
  len="$(max_len "$name")"
  mkdir -p "$build/fuzz-corpus/$name"
  UBSAN_OPTIONS=print_stacktrace=1 "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -max_len="$len" \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$name-" \
    "$build/fuzz-corpus/$name" "$top/tests/fuzz/corpus/$name" >"$build/fuzz-logs/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  log="$build/fuzz-logs/$name.log"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    kept=$(find "$build/fuzz-corpus/$name" -type f | wc -l)
    printf '%-13s %12s runs %8s exec/s %6s inputs in its corpus\n' "$name" "${runs:-?}" "${rate:-?}" "$kept"
  else
    failed=1
    echo "$name: FAILED (log: $log)"
    grep -E '^(broken:|==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" || tail -n 30 "$log"
    echo "again: $build/fuzz/${name}_fuzzer $build/fuzz-artifacts/$name-*"
  fi
done
exit "$failed"
