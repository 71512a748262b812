#!/bin/bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in their own build folder and runs
# each one after the other for the given time, at the lowest priority.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default: 300 s, every target)
#
# Targets: article pattern date yenc nntp_reply settings attachment nzb. Corpora grow in
# $TW_FUZZ_DIR/corpus/<target> (default build-fuzz), findings land in .../findings/<target>,
# and the last line of each log holds the executions and the coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(article pattern date yenc nntp_reply settings attachment nzb)
dir=${TW_FUZZ_DIR:-build-fuzz}

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.ccache}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 -DTW_BUILD_FUZZ=ON \
    -DTW_BUILD_TESTS=OFF -DTW_BUILD_BENCH=OFF -DTW_BUILD_UI=OFF
fi
nice cmake --build "$dir" -j2 --target "${targets[@]/#/fuzz_}"

/usr/bin/python3 fuzz/make_seeds.py "$dir/seeds"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings" "$dir/logs"
  cp -n "$dir/seeds/$target"/* "$corpus/" 2>/dev/null || true
  echo "== $target: $seconds s"
  status=0
  TIMEFORMAT="   cpu %U s user + %S s system in %R s"
  time (nice -n 19 "$dir/fuzz/fuzz_$target" "$corpus" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=2 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$dir/logs/$target.log" 2>&1) || status=$?
  grep -E '^#[0-9]+' "$dir/logs/$target.log" | tail -1
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$dir/logs/$target.log" || true
  [ "$status" -eq 0 ] || echo "   finding (exit $status): see $dir/logs/$target.log and $findings"
done
