#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each one.
#
#   tools/fuzz.sh --seconds 600            each target for 10 minutes, one after the other
#   tools/fuzz.sh --runs 4000              each target for 4000 inputs (what CI does)
#   tools/fuzz.sh --seconds 600 --parallel all targets at once
#   tools/fuzz.sh --seconds 60 scene_loader    one target
#
# Seeds come from tests/fuzz/corpus/TARGET/ (never written); the inputs a run adds go to
# build-fuzz/corpus/TARGET/, and a crashing input to build-fuzz/artifacts/. Each target's log,
# with libFuzzer's closing figures (executions, cov, ft), is build-fuzz/logs/TARGET.log.
# Exits non-zero if any target found a crash, a hang, a leak or a failed check.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=60)
parallel=false
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --parallel) parallel=true; shift ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ ${#targets[@]} -gt 0 ]] || targets=(scene_loader script_parser prefs_store)

command -v clang++-14 >/dev/null || { echo "fuzz: clang-14 is missing (tools/setup.sh --ci installs it)" >&2; exit 2; }
out=build-fuzz
if [[ ! -f $out/build.ninja ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S tests/fuzz -B $out -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8
mkdir -p $out/artifacts $out/logs
if ! cmake --build $out -- -j"$jobs" "${targets[@]/#/fuzz_}" >$out/logs/build.log 2>&1; then
  grep -E "error|FAILED" $out/logs/build.log | head -20 >&2
  echo "fuzz: the build failed (build-fuzz/logs/build.log)" >&2
  exit 2
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local t=$1
  local seeds=tests/fuzz/corpus/$t
  local work=$out/corpus/$t
  local dict=()
  mkdir -p "$work"
  [[ -f tests/fuzz/$t.dict ]] && dict=(-dict=tests/fuzz/$t.dict)
  local extra=()
  # Whole scene files are large; mutate up to 64 KiB of them.
  [[ $t == scene_loader ]] && extra=(-max_len=65536)
  "$out/fuzz_$t" "$work" "$seeds" "${limit[@]}" "${dict[@]}" "${extra[@]}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t-" >"$out/logs/$t.log" 2>&1
}

summary() {
  local t=$1 rc=$2 log=$out/logs/$1.log
  local execs cov ft
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || true)
  printf 'fuzz %-14s %s  executions %s  cov %s  ft %s\n' "$t" "$([[ $rc -eq 0 ]] && echo ok || echo FAILED)" \
    "${execs:-?}" "${cov:-?}" "${ft:-?}"
  if [[ $rc -ne 0 ]]; then
    grep -E "ERROR|SUMMARY|fuzz_|Test unit written|runtime error" "$log" | head -20 >&2 || true
  fi
}

failed=0
passed=0
if $parallel; then
  pids=()
  for t in "${targets[@]}"; do run_target "$t" & pids+=($!); done
  for i in "${!targets[@]}"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    summary "${targets[$i]}" $rc
    [[ $rc -eq 0 ]] && passed=$((passed + 1)) || failed=1
  done
else
  for t in "${targets[@]}"; do
    rc=0
    run_target "$t" || rc=$?
    summary "$t" $rc
    [[ $rc -eq 0 ]] && passed=$((passed + 1)) || failed=1
  done
fi
echo "fuzz: $passed passed, $((${#targets[@]} - passed)) failed"
exit $failed
