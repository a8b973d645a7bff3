#!/bin/sh
# make web: kvn as a web page in build-web/page/ (emscripten, xterm.js).
# Installs what it needs when run as root: Debian's emscripten, and the npm
# packages pinned in web/npm/package-lock.json. The native build comes
# first: its help file goes into the page.
set -e
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
need=""
command -v emcc >/dev/null 2>&1 || need="$need emscripten"
command -v npm >/dev/null 2>&1 || need="$need npm"
if [ -n "$need" ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "installing:$need"
    apt-get install -y -q $need || { apt-get update -q && apt-get install -y -q $need; }
  else
    echo "missing packages; run:  sudo apt-get install -y$need" >&2
    exit 1
  fi
fi
make build JOBS="$JOBS"
(cd web/npm && npm ci --no-audit --no-fund --silent)
# Debian's emscripten finds its JavaScript packages only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DKVN_HELP_FILE="$PWD/build/kvn.hlp" >/dev/null
cmake --build build-web -j"$JOBS"
echo "the page is in build-web/page/: python3 build-web/page/serve.py, then open http://127.0.0.1:8087/"
