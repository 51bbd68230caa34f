#!/usr/bin/env bash
# Fuzzes the core's readers with clang's libFuzzer (address and undefined-behaviour sanitizers on).
#   scripts/fuzz.sh                  every target, 180 seconds each
#   FUZZ_SECONDS=600 scripts/fuzz.sh json_fill money_text
# Targets: money_text json_fill settings grid_layout barcode shop_answer card_answer scan_answer (tests/fuzz/fuzz_<target>.cpp).
# Each starts from its corpus in tests/fuzz/corpus/<target>; inputs found on the way collect in
# build-fuzz/corpus/<target>, and an input that fails is written to build-fuzz/crashes/<target>/.
# Once its fault is mended, copy that input into tests/fuzz/corpus/<target>/ under a name that says
# what it broke: the normal test run replays it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-180}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(money_text json_fill settings grid_layout barcode shop_answer card_answer scan_answer)
fi
if ! command -v clang++ >/dev/null; then
  echo "clang is needed: apt-get install -y clang libclang-rt-14-dev" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILLORA_FUZZ_LIBFUZZER=ON >/dev/null
cmake --build build-fuzz --parallel 4 --target $(printf 'fuzz_%s ' "${targets[@]}")

export QT_QPA_PLATFORM=offscreen
# Leaks are not what these runs look for, and Qt keeps some memory for the whole run on purpose.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=0
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/crashes/$t"
  echo "== fuzz_$t for ${seconds}s"
  if ! "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=30 \
      -artifact_prefix="build-fuzz/crashes/$t/" "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t"; then
    echo "fuzz_$t failed: see build-fuzz/crashes/$t/" >&2
    failed=1
  fi
done
exit $failed
