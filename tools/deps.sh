#!/bin/sh
# Installs the Debian packages the build and the tests need, when run as root;
# otherwise names the one command to run. DOSBox is only needed by the tests
# that compare our virtual PC with it; they skip without it.
need="cmake g++ make nasm dosbox python3 libgtest-dev libncurses-dev zlib1g-dev"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q $missing >/dev/null 2>&1 || {
    apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; } || {
    echo "apt-get install failed for:$missing" >&2; exit 1; }
  exit 0
fi
echo "missing packages; run:  sudo apt-get install -y$missing" >&2
case "$missing" in
  *nasm*|*cmake*|*g++*|*libgtest*|*libncurses*|*zlib1g*) exit 1 ;;
esac
exit 0
