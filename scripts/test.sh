#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test three times: a plain build, then under
# AddressSanitizer with UndefinedBehaviorSanitizer, then under ThreadSanitizer; then the Windows
# build under Wine; then runs each fuzz target briefly. Each build has
# its own directory; the end-to-end tests run that build's program binary, which inherits the
# sanitizer settings below. Ends with one line per suite and a non-zero status if any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
root=$PWD

# The first report ends the process, under a status of its own (the program's own failure
# status is 1), so a test that expects the program to fail still notices the report.
asan_env=(
  "ASAN_OPTIONS=halt_on_error=1:exitcode=66:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  "UBSAN_OPTIONS=halt_on_error=1:exitcode=66:print_stacktrace=1"
)
tsan_env=(
  "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/scripts/tsan-suppressions.txt"
)

summary=()
failed=0

# suite NAME DIR SANITIZER ("", "address" or "thread")
suite() {
  local name=$1 dir=$2 sanitize=$3
  local env_words=()
  case $sanitize in
    address) env_words=("${asan_env[@]}") ;;
    thread) env_words=("${tsan_env[@]}") ;;
  esac
  local start=$SECONDS status=passed
  echo
  echo "=== ${name}: build ${dir} ==="
  if ! bash scripts/build.sh "$dir" -DVGET_TESTS=ON -DVGET_SANITIZE="$sanitize"; then
    status="FAILED (build)"
  else
    echo "=== ${name}: ctest ==="
    if ! env "${env_words[@]}" ctest --test-dir "$dir" --output-on-failure --timeout 600 -j "$(nproc)"; then
      status=FAILED
    fi
  fi
  local line
  line=$(printf '%-34s %-16s %4d s' "${name} (${dir})" "$status" $((SECONDS - start)))
  echo "=== ${line} ==="
  summary+=("$line")
  [[ $status == passed ]] || failed=1
}

suite "plain" build-test ""
suite "AddressSanitizer+UBSan" build-test-asan address
suite "ThreadSanitizer" build-test-tsan thread

# ctest under Wine, appending its output to LOG. Wine has once, in CI, failed to start a test
# program (no output at all, 10 ms); a test that fails is run once more, and a pass on that second
# run is named in the summary rather than hidden.
#   wine_ctest LOG CTEST-ARGS...
wine_ctest() {
  local log=$1
  shift
  ctest "$@" --output-on-failure --timeout 600 -j "$(nproc)" --repeat until-pass:2 | tee -a "$log"
}

# The Windows program, cross-built and run under Wine: its own unit tests, then the tests that
# run the program end to end (label "program"), from the plain build, against vget.exe.
start=$SECONDS
echo
echo "=== Windows under Wine: build build-windows ==="
windows_status=passed
if ! bash scripts/build-windows.sh --tests; then
  windows_status="FAILED (build)"
else
  bash scripts/wine-run.sh --start-server
  wine_log=$(mktemp)
  echo "=== Windows under Wine: ctest build-windows ==="
  # Wine's own error messages are shown here (the unit tests' output is only read on a failure);
  # the program tests below compare vget.exe's standard error byte for byte, so not there.
  WINEDEBUG=-all,err+all wine_ctest "$wine_log" --test-dir build-windows || windows_status=FAILED
  echo "=== Windows under Wine: vget.exe end to end (ctest build-test -L program) ==="
  VGET_TEST_PROGRAM="$root/build-windows/vget.exe" VGET_TEST_RUNNER="$root/scripts/wine-run.sh" \
    wine_ctest "$wine_log" --test-dir build-test -L program || windows_status=FAILED
  bash scripts/wine-run.sh --stop-server || true
  failures=$(grep -E '^ *([0-9]+/[0-9]+ )?Test +#[0-9]+: .*\*\*\*' "$wine_log" |
    grep -v '\*\*\*Skipped' || true)
  if [[ $windows_status == passed && -n $failures ]]; then
    windows_status="passed, rerun $(wc -l <<<"$failures")"
    echo "=== Windows under Wine: passed on the second run, after a failure (output above): ==="
    echo "$failures"
  fi
  rm -f "$wine_log"
fi
[[ $windows_status == passed* ]] || failed=1
summary+=("$(printf '%-34s %-16s %4d s' "Windows under Wine (build-windows)" "$windows_status" \
  $((SECONDS - start)))")

# Every fuzz target for a short bounded time (longer on demand: bash scripts/fuzz.sh 600).
start=$SECONDS
echo
echo "=== fuzz targets: build-fuzz, ${FUZZ_SECONDS:-20} s each ==="
fuzz_status=passed
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || { fuzz_status=FAILED; failed=1; }
summary+=("$(printf '%-34s %-16s %4d s' "fuzz targets (build-fuzz)" "$fuzz_status" $((SECONDS - start)))")

echo
echo "=== test suites ==="
printf '%s\n' "${summary[@]}"
echo "total ${SECONDS} s"
exit "$failed"
