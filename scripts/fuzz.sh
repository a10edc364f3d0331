#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each for a bounded time (seconds,
# default 20) on a copy of its seed corpus, as many at once as there are cores (each target on
# one). Prints each target's run count; exits non-zero when any target finds a fault, keeping the
# faulting input in build-fuzz/artifacts/.
#   bash scripts/fuzz.sh [SECONDS] [--build-only | --run-only]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
step=${2:-all}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && $step =~ ^(all|--build-only|--run-only)$ ]]; then
  echo "usage: bash scripts/fuzz.sh [seconds per target] [--build-only | --run-only]" >&2
  exit 2
fi
build=$root/build-fuzz
targets=(fuzz_resolve fuzz_tsname fuzz_segment_order fuzz_ts_list_format fuzz_utf8 fuzz_video_check
  fuzz_stream_keys)

if [[ $step != --run-only ]]; then
  bash scripts/setup.sh
  bash scripts/configure.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVGET_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 -DVGET_FUZZ=ON -DVGET_TESTS=OFF
  cmake --build "$build" -j "$(nproc)" --target fuzz_targets >/dev/null
  [[ $step == --build-only ]] && exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target's whole run: its exit status goes to $work/TARGET.status.
fuzz_one() {
  local target=$1
  local corpus=$work/$target
  mkdir -p "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
    -close_fd_mask=1 -artifact_prefix="$work/$target-")
  [[ -f fuzz/dict/$target.dict ]] && args+=(-dict="fuzz/dict/$target.dict")
  local status=0
  "$build/fuzz/$target" "${args[@]}" "$corpus" >"$work/$target.log" 2>&1 || status=$?
  echo "$status" >"$work/$target.status"
}

running=0
for target in "${targets[@]}"; do
  if ((running >= $(nproc))); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

failed=()
for target in "${targets[@]}"; do
  log=$work/$target.log
  status=$(cat "$work/$target.status")
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$log" | tail -n 1)
  if ((status == 0)); then
    printf '%-20s %s\n' "$target" "${runs:-? runs}"
  else
    failed+=("$target")
    printf '%-20s FAULT (exit %d)\n' "$target" "$status"
    grep -E 'property does not hold|ERROR: |runtime error|SUMMARY' "$log" | head -n 5 || true
    mkdir -p "$build/artifacts"
    for found in "$work/$target"-*; do
      [[ -e "$found" ]] || continue
      cp "$found" "$build/artifacts/"
      echo "  input kept: build-fuzz/artifacts/$(basename "$found")"
    done
    cp "$log" "$build/artifacts/$target.log"
    echo "  log: build-fuzz/artifacts/$target.log"
  fi
done

if ((${#failed[@]})); then
  echo "faults found by: ${failed[*]}" >&2
  exit 1
fi
