#!/bin/sh
# Runs a Windows program under Wine in the test suite's own Wine prefix.
#
#   wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#   wine-run.sh PREFIX
#
# PREFIX is the test suite's own Wine prefix, whatever WINEPREFIX says, so
# that no other Wine setup is used or changed. A missing prefix is created
# once, under a lock, so that tests started side by side on a fresh machine
# do not all try to create it; Wine's own messages are silenced unless
# WINEDEBUG asks for them.
# Without a program the prefix is only made ready, and Wine is kept running
# for a minute after the last Windows program ends, so that the programs
# of a test suite start at once instead of each starting Wine anew.
set -eu
WINEPREFIX=$1
shift
: "${WINEDEBUG:=-all}"
# No menu entries or file associations in the user's home, and no offer
# to install the .NET and HTML runtimes into the prefix.
: "${WINEDLLOVERRIDES:=winemenubuilder.exe,mscoree,mshtml=d}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

ready="$WINEPREFIX/.centro-ready"
if [ ! -e "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -e "$ready" ]; then
      # Also completes a prefix whose creation was cut short.
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait
      [ -e "$WINEPREFIX/system.reg" ] || { echo "wine-run.sh: cannot create $WINEPREFIX" >&2; exit 1; }
      : >"$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

if [ $# -eq 0 ]; then
  # A Wine already running in the prefix (from the build, or the suite run
  # before) ends first: it cannot be told to stay. What stays running must
  # not hold the caller's output open.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p60 </dev/null >/dev/null 2>&1
  exec wine cmd /c exit </dev/null >/dev/null 2>&1
fi
# A Wine process that loses its server while starting never runs the
# program: it either says so on standard error or ends at once without a
# word. Only then is the program started again; the test programs always
# write something, so a failure with no output at all is Wine's.
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
attempt=1
while :; do
  status=0
  wine "$@" >"$output" 2>"$errors" || status=$?
  if [ "$status" -ne 0 ] && [ "$attempt" -lt 3 ]; then
    if grep -q "wine client error" "$errors" || { [ ! -s "$output" ] && [ ! -s "$errors" ]; }; then
      attempt=$((attempt + 1))
      continue
    fi
  fi
  cat "$output"
  cat "$errors" >&2
  exit "$status"
done
