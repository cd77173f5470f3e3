#!/usr/bin/env bash
# Makes sure that the Debian packages a job needs are installed.
#
#   require-packages.sh JOB PACKAGE...
#
# JOB names the job in the messages ("building centro", "the tests").
# Packages already installed are left alone. The missing ones are installed
# with apt-get when run as root; otherwise one line names them, with the
# command that installs them (through sudo when the system has it), and the
# exit status is 1. The exit status is
# also 1 when apt-get cannot install them (no network, an unknown package).
# On a system without dpkg and apt-get nothing can be checked: a note says
# what is needed, and the job goes on. Messages go to standard error.
set -euo pipefail
job=$1
shift

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "centro: not a Debian or Ubuntu system, so the packages cannot be checked; $job needs: $*" >&2
  exit 0
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for package in "$@"; do
  installed "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  # The same command as below: what is named and what it depends on, as
  # root; through sudo where the system has it (a minimal one does not).
  command=(apt-get install --no-install-recommends "${missing[@]}")
  if command -v sudo >/dev/null; then
    how="install them with: sudo ${command[*]}"
  else
    how="install them as root with: ${command[*]}"
  fi
  echo "centro: $job needs packages that are not installed: ${missing[*]}; $how" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# An installation cut short earlier (by this script or another) is finished
# first: apt-get refuses to install anything until it is.
if [ -n "$(dpkg --audit 2>/dev/null)" ]; then
  echo "centro: finishing an installation that was cut short (dpkg --configure -a)" >&2
  dpkg --configure -a </dev/null >&2 || true
fi
echo "centro: installing what $job needs: ${missing[*]}" >&2
# Another installation may hold dpkg's lock for a while: wait for it. No
# standard input: apt-get must not take what is piped to the tool.
apt=(apt-get -o DPkg::Lock::Timeout=600)
update_log=$(mktemp)
trap 'rm -f "$update_log"' EXIT
"${apt[@]}" update </dev/null 2>&1 | tee "$update_log" >&2 || true
# Only what is named and what it depends on: no recommended packages.
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null >&2; then
  if grep -Eq "^(W|E): (Failed to fetch|Some index files failed)" "$update_log"; then
    echo "centro: cannot install ${missing[*]} for $job: the package archive cannot be reached (no network?); see apt-get's messages above" >&2
  else
    echo "centro: apt-get could not install ${missing[*]} for $job; see its messages above" >&2
  fi
  exit 1
fi
for package in "${missing[@]}"; do
  if ! installed "$package"; then
    echo "centro: $package is still not installed after apt-get; $job cannot go on" >&2
    exit 1
  fi
done
