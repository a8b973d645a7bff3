#!/bin/sh
# Builds the compiler fuzz harness with libFuzzer, AddressSanitizer and the
# assertions on (CMake's KVN_FUZZ option, in build-fuzz/) and runs it for
# FUZZ_SECONDS (default 600). Findings and the corpus stay in build-fuzz/.
# Further arguments go to libFuzzer (for example -fork=2 -ignore_crashes=1).
set -e
SECONDS_TO_RUN=${1:-${FUZZ_SECONDS:-600}}
[ $# -gt 0 ] && shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${FUZZ_BUILD:-$ROOT/build-fuzz}
CXX=${FUZZ_CXX:-clang++}
if ! command -v "$CXX" >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -q clang libclang-rt-dev >/dev/null 2>&1 ||
      { apt-get update -q >/dev/null && apt-get install -y -q clang libclang-rt-dev >/dev/null; }
  else
    echo "fuzz: needs clang; run:  sudo apt-get install -y clang libclang-rt-dev" >&2
    exit 1
  fi
fi
mkdir -p "$OUT/corpus" "$OUT/findings"
echo "fuzz: building $OUT/compiler_fuzz"
cmake -S "$ROOT" -B "$OUT" -DKVN_FUZZ=ON -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_C_COMPILER="${FUZZ_CC:-clang}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
cmake --build "$OUT" -j"${JOBS:-2}" --target compiler_fuzz >/dev/null
# Seed the corpus with the sample and test programs when there are any.
for f in "$ROOT"/samples/*.bas "$ROOT"/tests/programs/*.bas; do
  [ -f "$f" ] && { printf '\000\100'; cat "$f"; } > "$OUT/corpus/seed-$(basename "$f")"
done
printf '\000\100X = 1\nFOR I = 1 TO 10\nIF X THEN\nWHILE X\nWEND\nEND IF\nNEXT\n' > "$OUT/corpus/seed-flow"
echo "fuzz: running for $SECONDS_TO_RUN seconds"
cd "$OUT/findings"
exec "$OUT/compiler_fuzz" -dict="$ROOT/fuzz/basic.dict" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 -rss_limit_mb=2048 "$@" "$OUT/corpus"
