#!/bin/sh
# Installs the Debian packages the build and the tests need, when run as root;
# otherwise names the one command to run. DOSBox is only needed by the tests
# that compare our virtual PC with it; they skip without it.
need="cmake g++ make nasm dosbox python3 libgtest-dev zlib1g-dev"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # apt's chatter is kept out of the way, but shown whole when it fails.
  log=$(mktemp)
  if ! apt-get install -y -q $missing >"$log" 2>&1; then
    if ! { apt-get update -q && apt-get install -y -q $missing; } >>"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      echo "apt-get install failed for:$missing" >&2
      exit 1
    fi
  fi
  rm -f "$log"
  exit 0
fi
echo "missing packages; run:  sudo apt-get install -y$missing" >&2
case "$missing" in
  *nasm*|*cmake*|*g++*|*libgtest*|*zlib1g*) exit 1 ;;
esac
exit 0
