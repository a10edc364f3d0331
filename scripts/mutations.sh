#!/usr/bin/env bash
# Shows that the fault simulation catches deliberate breaks of the promises about the user's
# files: each patch in simulation/mutations/ is applied to a scratch work tree of the current
# commit, the simulation is built (Release) and run over the CI seeds, stopping at the first
# seed that breaks a promise. Prints a table and "N breaks, M caught"; exits 0 only when every
# break is caught. On demand, not in CI (see TESTING.md).
#
#   scripts/mutations.sh [--seeds N] [--first F] [--only NAME] [-j N] [--keep DIR]
#                        [--no-baseline]
#
# --seeds/--first: the seed range (CI's: 200 from 1). --only: one break, by its file name with
# or without ".patch" (given again, several). -j: build jobs (2). --keep DIR: the scratch tree and build directory
# live in DIR and stay for the next run, so it rebuilds only what changed (else a temporary
# directory, removed at the end). --no-baseline: skip running the unchanged tree first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seeds=200
first=1
only=()
jobs=2
keep=""
baseline=1
while (($#)); do
  case $1 in
    --seeds) seeds=$2; shift 2 ;;
    --first) first=$2; shift 2 ;;
    --only) only+=("${2%.patch}"); shift 2 ;;
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --keep) keep=$2; shift 2 ;;
    --no-baseline) baseline=0; shift ;;
    *) echo "usage: $0 [--seeds N] [--first F] [--only NAME] [-j N] [--keep DIR] [--no-baseline]" >&2
       exit 2 ;;
  esac
done

patches=()
for p in "$root"/simulation/mutations/*.patch; do
  name=$(basename "$p" .patch)
  if ((${#only[@]} == 0)) || [[ " ${only[*]} " == *" $name "* ]]; then patches+=("$p"); fi
done
if ((${#patches[@]} == 0)); then
  echo "no break named ${only[*]:-anything} in simulation/mutations/" >&2
  exit 2
fi

commit=$(git -C "$root" rev-parse HEAD)
if [[ -n $keep ]]; then
  mkdir -p "$keep"
  scratch=$(cd "$keep" && pwd)
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/vget-mutations.XXXXXX")
fi
tree=$scratch/tree
build=$scratch/build
logs=$scratch/logs
mkdir -p "$logs"
rm -f "$logs"/*.log

clean_up() {
  # The tree is registered with the repository: removed through git, then its record pruned.
  if [[ -z $keep ]]; then
    git -C "$root" worktree remove --force "$tree" >/dev/null 2>&1 || true
    rm -rf "$scratch"
    git -C "$root" worktree prune >/dev/null 2>&1 || true
  fi
}
trap clean_up EXIT
trap 'echo; echo "interrupted" >&2; exit 130' INT TERM

if [[ ! -d $tree ]]; then
  git -C "$root" worktree add --quiet --detach "$tree" "$commit"
fi
# Back to the commit exactly: only the files a patch touched change, so only they rebuild.
reset_tree() {
  git -C "$tree" checkout --quiet --detach "$commit"
  git -C "$tree" reset --quiet --hard "$commit"
  git -C "$tree" clean --quiet -fd
}
build_runner() {
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVGET_BENCH=ON >"$logs/configure.log" 2>&1 ||
      return 1
  fi
  cmake --build "$build" --target simulation_runner -j "$jobs" >"$1" 2>&1
}
# Runs the seeds; prints "SEED<TAB>CHECKS" for the first failing seed, nothing when none fails.
# A seed that fails is replayed twice: the busy checks read the server's clock, and a machine
# loaded enough can fail a seed once that keeps its promises. Only a seed that fails all three
# times counts; one that passes a replay is noted in the log and the run goes on after it.
run_seeds() {
  local out=$1 from=$first last=$((first + seeds - 1)) status line seed checks
  : >"$out"
  while ((from <= last)); do
    status=0
    "$build/bench/simulation_runner" --first "$from" --seeds $((last - from + 1)) --stop-at-first \
      >>"$out" 2>&1 || status=$?
    ((status == 0)) && return 0
    line=$(grep '^first failing seed ' "$out" | tail -1 || true)
    if [[ -z $line ]]; then
      # No seed named: the runner itself ended (a crash is a failing test in CI too).
      printf '%s\t%s\n' "-" "the runner ended with status $status"
      return 0
    fi
    line=${line#first failing seed }
    seed=${line%%:*}
    checks=${line#*: }
    if "$build/bench/simulation_runner" --first "$seed" --seeds 1 >>"$out" 2>&1 ||
      "$build/bench/simulation_runner" --first "$seed" --seeds 1 >>"$out" 2>&1; then
      echo "seed $seed passed a replay: taken for the machine's load, not the break" >>"$out"
      from=$((seed + 1))
      continue
    fi
    printf '%s\t%s\n' "$seed" "$checks"
    return 0
  done
}

start=$(date +%s)
if ((baseline)); then
  reset_tree
  echo "building the unchanged tree ($commit)..." >&2
  if ! build_runner "$logs/baseline-build.log"; then
    echo "the unchanged tree does not build: see $logs/baseline-build.log" >&2
    exit 2
  fi
  found=$(run_seeds "$logs/baseline-run.log")
  if [[ -n $found ]]; then
    echo "the unchanged tree already fails seed ${found%%$'\t'*} (${found#*$'\t'}):" \
      "no break can be told from it; see $logs/baseline-run.log" >&2
    exit 2
  fi
  echo "unchanged tree: seeds $first..$((first + seeds - 1)) keep every promise" >&2
fi

rows=()
caught=0
for patch in "${patches[@]}"; do
  name=$(basename "$patch" .patch)
  expected=$(sed -n 's/^# Promise: *//p' "$patch" | head -1)
  reset_tree
  echo "$name..." >&2
  seed="-"
  reported=""
  if ! git -C "$tree" apply "$patch" 2>"$logs/$name.apply.log"; then
    reported="does not apply (not caught)"
  elif ! build_runner "$logs/$name.build.log"; then
    reported="does not build (not caught): $logs/$name.build.log"
  else
    found=$(run_seeds "$logs/$name.run.log")
    if [[ -z $found ]]; then
      reported="not caught"
    else
      seed=${found%%$'\t'*}
      reported=${found#*$'\t'}
      caught=$((caught + 1))
    fi
  fi
  rows+=("$name"$'\t'"$seed"$'\t'"$reported"$'\t'"$expected")
done
reset_tree

{
  printf 'break\tfirst seed\tpromise broken (as reported)\texpected\n'
  printf '%s\n' "${rows[@]}"
} | column -t -s $'\t'
echo "($(($(date +%s) - start)) s; logs in $logs$([[ -z $keep ]] && echo ", removed now"))"
flakes=$(cat "$logs"/*run.log 2>/dev/null | grep -c 'passed a replay' || true)
((flakes == 0)) || echo "($flakes failing seeds passed a replay and were passed over, as the machine's load)"
echo "${#patches[@]} breaks, $caught caught"
((caught == ${#patches[@]}))
