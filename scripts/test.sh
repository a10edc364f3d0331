#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test three times: a plain build, then under
# AddressSanitizer with UndefinedBehaviorSanitizer, then under ThreadSanitizer; then the Windows
# build under Wine; then runs each fuzz target briefly. Each build has its own directory; the
# end-to-end tests run that build's program binary, which inherits the sanitizer settings below.
#
# Each stage shows its build's seconds, its tests' seconds and its ten slowest tests; the run
# ends with one line per stage and a non-zero status if any failed. The tests labelled "waiting"
# (they wait on clocks and silent servers, see vget_discover_tests) run with more jobs than
# cores beside the stage's other tests, and may still be waiting while the next stage builds;
# builds run at a lower priority, so a test's clock is never held up by a compile.
#
# Stages can be named to run only those (while working on one):
#   bash scripts/test.sh [plain] [asan] [tsan] [windows] [fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
stages=("$@")
for stage in "${stages[@]}"; do
  [[ $stage =~ ^(plain|asan|tsan|windows|fuzz)$ ]] || {
    echo "usage: bash scripts/test.sh [plain] [asan] [tsan] [windows] [fuzz]" >&2
    exit 2
  }
done
# wanted STAGE: whether this run has that stage (every stage when none is named).
wanted() {
  ((${#stages[@]} == 0)) && return 0
  local stage
  for stage in "${stages[@]}"; do
    [[ $stage == "$1" ]] && return 0
  done
  return 1
}
bash scripts/setup.sh
root=$PWD
cores=$(nproc)
waiting_jobs=$((4 * cores))

# The first report ends the process, under a status of its own (the program's own failure
# status is 1), so a test that expects the program to fail still notices the report.
asan_env=(
  "ASAN_OPTIONS=halt_on_error=1:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  "UBSAN_OPTIONS=halt_on_error=1:exitcode=66:print_stacktrace=1"
)
tsan_env=(
  "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt"
)
# The test builds: unity builds, and line tables only (file and line in a sanitizer's report,
# without the full debug information that doubles a test file's compile time). The sanitizer
# builds optimise as the sanitizers' own guides advise (-O1): a third less compile time, and
# no check is lost.
test_build=(-DVGET_TESTS=ON -DCMAKE_UNITY_BUILD=ON)
test_flags() {  # SANITIZER -> the build type's flags
  local level=-O2
  [[ -n $1 ]] && level=-O1
  echo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$level -g1 -DNDEBUG"
}

logs=$(mktemp -d)
cleanup() {
  local pids
  pids=$(jobs -p)
  [[ -n $pids ]] && kill $pids 2>/dev/null
  wait 2>/dev/null
  rm -rf "$logs"
}
trap cleanup EXIT

summary=()
failed=0

# Per stage (by its short name): status, build seconds, the waiting run in the background, when
# the tests began and when the last of them (so far) ended.
declare -A status build_s tests_began tests_ended waiting_pid title

# build KEY TITLE COMMAND...: runs a stage's build at a lower priority and times it.
build() {
  local key=$1
  title[$key]=$2
  shift 2
  echo
  echo "=== ${title[$key]}: build ==="
  local start=$SECONDS
  status[$key]=passed
  nice -n 10 "$@" || status[$key]="FAILED (build)"
  build_s[$key]=$((SECONDS - start))
  echo "=== ${title[$key]}: built in ${build_s[$key]} s ==="
  [[ ${status[$key]} == passed ]]
}

# ctest_to LOG SHOW ENV-WORDS... -- CTEST-ARGS...: ctest with the stage's environment, its output
# kept in LOG and, when SHOW is "show", shown as it comes.
ctest_to() {
  local log=$1 show=$2
  shift 2
  local env_words=()
  while [[ $1 != -- ]]; do
    env_words+=("$1")
    shift
  done
  shift
  if [[ $show == show ]]; then
    env "${env_words[@]}" ctest --output-on-failure --timeout 600 "$@" 2>&1 | tee "$log"
  else
    env "${env_words[@]}" ctest --output-on-failure --timeout 600 "$@" >"$log" 2>&1
  fi
}

# begin_tests KEY: the stage's tests start now.
begin_tests() {
  tests_began[$1]=$SECONDS
  echo "=== ${title[$1]}: tests ==="
}

# start_waiting KEY ENV-WORDS... -- CTEST-ARGS...: the stage's waiting tests, in the background.
start_waiting() {
  local key=$1
  shift
  (
    s=0
    ctest_to "$logs/$key.waiting" quiet "$@" -L waiting -j "$waiting_jobs" || s=$?
    echo "$SECONDS" >"$logs/$key.waiting.ended"
    echo "$s" >"$logs/$key.waiting.status"
  ) &
  waiting_pid[$key]=$!
}

# run_rest KEY LOG-NAME ENV-WORDS... -- CTEST-ARGS...: tests in the foreground, shown as they end.
run_rest() {
  local key=$1 name=$2
  shift 2
  local s=0
  ctest_to "$logs/$key.$name" show "$@" || s=$?
  tests_ended[$key]=$SECONDS
  ((s == 0)) || status[$key]=FAILED
}

# finish KEY: waits for the stage's waiting tests, shows them, and writes the stage's line with
# its ten slowest tests.
finish() {
  local key=$1
  if [[ -n ${waiting_pid[$key]:-} ]]; then
    wait "${waiting_pid[$key]}" || true
    echo
    echo "=== ${title[$key]}: the waiting tests ==="
    cat "$logs/$key.waiting"
    [[ $(cat "$logs/$key.waiting.status" 2>/dev/null) == 0 ]] || status[$key]=FAILED
  fi
  # The tests' seconds: from their start to the end of the last of them, whether or not a
  # build ran beside the waiting ones.
  local tests=0 ended=${tests_ended[$key]:-$SECONDS}
  if [[ -f $logs/$key.waiting.ended ]]; then
    local waiting_ended
    waiting_ended=$(cat "$logs/$key.waiting.ended")
    ((waiting_ended > ended)) && ended=$waiting_ended
  fi
  [[ -n ${tests_began[$key]:-} ]] && tests=$((ended - tests_began[$key]))
  echo
  echo "=== ${title[$key]}: the ten slowest tests ==="
  # (A stage whose build failed has no logs.)
  { cat "$logs/$key".* 2>/dev/null || true; } |
    sed -nE 's/^ *([0-9]+\/[0-9]+ )?Test +#[0-9]+: ([^ ]+) .* ([0-9]+\.[0-9]+) sec$/\3 \2/p' |
    sort -rn | awk 'NR <= 10 { printf "  %7.1f s  %s\n", $1, $2 }'
  local line
  line=$(printf '%-36s %-18s build %4d s  tests %4d s' "${title[$key]}" "${status[$key]}" \
    "${build_s[$key]:-0}" "$tests")
  echo "=== ${line} ==="
  summary+=("$line")
  [[ ${status[$key]} == passed* ]] || failed=1
}

# suite KEY TITLE DIR SANITIZER: builds; then, unless the build failed, waits for the stage
# before (its waiting tests may have overlapped this build) and starts this stage's tests.
previous=""
suite() {
  local key=$1 dir=$3 sanitize=$4
  wanted "$key" || return 0
  local env_words=()
  case $sanitize in
    address) env_words=("${asan_env[@]}") ;;
    thread) env_words=("${tsan_env[@]}") ;;
  esac
  build "$key" "$2" bash scripts/build.sh "$dir" "${test_build[@]}" "$(test_flags "$sanitize")" \
    -DVGET_SANITIZE="$sanitize" || true
  [[ -n $previous ]] && finish "$previous"
  previous=$key
  [[ ${status[$key]} == passed ]] || return 0
  begin_tests "$key"
  # The tests are listed once before the two runs: listing writes files both would write.
  ctest --test-dir "$dir" -N >/dev/null
  start_waiting "$key" "${env_words[@]}" -- --test-dir "$dir"
  run_rest "$key" rest "${env_words[@]}" -- --test-dir "$dir" -LE waiting -j "$cores"
}

suite plain "plain" build-test ""
suite asan "AddressSanitizer+UBSan" build-test-asan address
suite tsan "ThreadSanitizer" build-test-tsan thread

# The Windows program, cross-built and run under Wine: its own unit tests, then the tests that
# run the program end to end (label "program"), from the plain build, against vget.exe.
# Wine has once, in CI, failed to start a test program (no output at all, 10 ms); a test that
# fails under Wine is run once more, and a pass on that second run is named in the summary
# rather than hidden.
if wanted windows; then
  # Not a unity build: MinGW's headers warn when windows.h comes before winsock2.h, as it would
  # in a unity file that joins a platform file with the HTTP code.
  build windows "Windows under Wine" bash scripts/build-windows.sh --tests || true
fi
[[ -n $previous ]] && finish "$previous"
previous=""
if wanted windows && [[ ${status[windows]} == passed ]]; then
  begin_tests windows
  bash scripts/wine-run.sh --start-server
  wine_env=("VGET_TEST_PROGRAM=$root/build-windows/vget.exe"
    "VGET_TEST_RUNNER=$root/scripts/wine-run.sh")
  ctest --test-dir build-test -N >/dev/null
  start_waiting windows "${wine_env[@]}" -- --test-dir build-test -L program --repeat until-pass:2
  # Wine's own error messages are shown here (the unit tests' output is only read on a
  # failure); the program tests compare vget.exe's standard error byte for byte, so not there.
  run_rest windows units WINEDEBUG=-all,err+all -- --test-dir build-windows -j "$cores" \
    --repeat until-pass:2
  # The system-proxy tests set the proxy in the Wine prefix's registry, which every program run
  # there reads: they run when nothing else does.
  run_rest windows program "${wine_env[@]}" -- --test-dir build-test -L program -LE waiting \
    -E WindowsSystemProxy -j "$cores" --repeat until-pass:2
  wait "${waiting_pid[windows]}" || true
  run_rest windows alone "${wine_env[@]}" -- --test-dir build-test -L program -R WindowsSystemProxy \
    --repeat until-pass:2
fi

if wanted fuzz; then
  build fuzz "fuzz targets, ${FUZZ_SECONDS:-20} s each" \
    bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" --build-only || true
fi
if wanted windows && [[ ${status[windows]} == passed ]]; then
  bash scripts/wine-run.sh --stop-server || true
  reruns=$(cat "$logs"/windows.* |
    grep -E '^ *([0-9]+/[0-9]+ )?Test +#[0-9]+: .*\*\*\*' | grep -v '\*\*\*Skipped' || true)
  if [[ $(cat "$logs/windows.waiting.status") == 0 && ${status[windows]} == passed &&
    -n $reruns ]]; then
    status[windows]="passed, rerun $(wc -l <<<"$reruns")"
    echo "=== Windows under Wine: passed on the second run, after a failure (output above): ==="
    echo "$reruns"
  fi
fi
wanted windows && finish windows

if wanted fuzz && [[ ${status[fuzz]} == passed ]]; then
  begin_tests fuzz
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" --run-only | tee "$logs/fuzz.run" ||
    status[fuzz]=FAILED
fi
wanted fuzz && finish fuzz

echo
echo "=== test suites ==="
printf '%s\n' "${summary[@]}"
echo "total ${SECONDS} s"
exit "$failed"
