#!/bin/bash
# Builds the libFuzzer targets (clang, ASan + UBSan) in their own build folder and runs
# each one after the other for the given time, at the lowest priority.
#
#   scripts/fuzz.sh [--cpu] [SECONDS_PER_TARGET] [TARGET...]     (default: 300 s, every target)
#
# With --cpu the seconds are the target's own processor time, so a busy machine does
# not shorten the campaign, and a target also ends after ten million executions.
#
# Targets: article pattern date yenc nntp_reply settings attachment nzb. Corpora grow in
# $TW_FUZZ_DIR/corpus/<target> (default build-fuzz), findings land in .../findings/<target>,
# and the last line of each log holds the executions and the coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
cpu_mode=0
if [ "${1:-}" = "--cpu" ]; then
  cpu_mode=1
  shift
fi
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
# Processor seconds (user + system) the process has used so far.
cpu_seconds() {
  local ticks
  ticks=$(awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null) || return 1
  echo $((ticks / $(getconf CLK_TCK)))
}

run_target() {
  local options=(-rss_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$3/")
  if [ "$cpu_mode" -eq 0 ]; then
    nice -n 19 "$dir/fuzz/fuzz_$1" "$2" -max_total_time="$seconds" -timeout=2 "${options[@]}"
    return
  fi
  # libFuzzer's time-out is wall time, which a busy machine stretches at the lowest
  # priority: inputs over 2 s are kept as slow-unit-* to be timed alone, and only
  # 30 s stops the run.
  nice -n 19 "$dir/fuzz/fuzz_$1" "$2" -runs=10000000 -timeout=30 -report_slow_units=2 "${options[@]}" &
  local pid=$! used
  # SIGUSR1 makes libFuzzer stop after the current input and print its statistics.
  while kill -0 "$pid" 2>/dev/null; do
    used=$(cpu_seconds "$pid") || break
    if [ "$used" -ge "$seconds" ]; then
      kill -USR1 "$pid" 2>/dev/null || true
      break
    fi
    sleep 5
  done
  wait "$pid"
}

for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target"
  findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings" "$dir/logs"
  cp -n "$dir/seeds/$target"/* "$corpus/" 2>/dev/null || true
  echo "== $target: $seconds s"
  status=0
  TIMEFORMAT="   cpu %U s user + %S s system in %R s"
  time (run_target "$target" "$corpus" "$findings" >"$dir/logs/$target.log" 2>&1) || status=$?
  grep -E '^#[0-9]+' "$dir/logs/$target.log" | tail -1
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$dir/logs/$target.log" || true
  [ "$status" -eq 0 ] || echo "   finding (exit $status): see $dir/logs/$target.log and $findings"
done
