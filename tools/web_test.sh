#!/bin/sh
# make web-test: builds the page (tools/web.sh) and drives it in headless
# Chromium (Debian's chromium, installed when run as root). Screenshots of
# each step go to build-web/web-test/. First the unit tests that make sense
# in WebAssembly run under node.
set -e
cd "$(dirname "$0")/.."
tools/web.sh
if ! command -v chromium >/dev/null 2>&1 && [ -z "$CHROMIUM" ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get install -y -q chromium || { apt-get update -q && apt-get install -y -q chromium; }
  else
    echo "missing package; run:  sudo apt-get install -y chromium" >&2
    exit 1
  fi
fi
# The unit tests that run in WebAssembly, under node (no DOSBox there).
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S . -B build-web -DKVN_WEB_TESTS=ON >/dev/null
cmake --build build-web -j"${JOBS:-2}" --target web_tests
for t in build-web/tests/web_test_*.js; do
  echo "== $t"
  (cd build-web && env -u CI node "../$t" --gtest_brief=1)
done
rm -rf build-web/web-test
node web/test/web_test.mjs build-web/page build-web/web-test build/kvnrun "${KVN_DOSBOX_RUN:-$(sh -c 'if [ -x ../shared/tools/dosbox/dosbox-run ]; then echo ../shared/tools/dosbox/dosbox-run; else echo third_party/shared/tools/dosbox/dosbox-run; fi')}"
