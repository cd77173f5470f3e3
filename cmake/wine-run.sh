#!/bin/sh
# Runs a Windows program under Wine in the test suite's own Wine prefix.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#
# PREFIX is used unless WINEPREFIX is already set. A missing prefix is
# created once, under a lock, so that tests started side by side on a fresh
# machine do not all try to create it; Wine's own messages are silenced.
set -eu
prefix=$1
shift
: "${WINEPREFIX:=$prefix}"
: "${WINEDEBUG:=-all}"
export WINEPREFIX WINEDEBUG

ready="$WINEPREFIX/.centro-ready"
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -e "$ready" ]; then
      # A start cut short leaves half a prefix behind; begin again.
      rm -rf "$WINEPREFIX"
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait
      [ -e "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: cannot create $WINEPREFIX" >&2; exit 1; }
      : >"$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

[ $# -eq 0 ] && exit 0
exec wine "$@"
