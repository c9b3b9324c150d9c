#!/usr/bin/env bash
# Checks by hand (never run by CI: it needs root and takes the machine's package locks for a
# while) that scripts/setup waits while another process holds the package manager's locks,
# and finishes once they are released, instead of failing at once.
# apt and dpkg lock their lock files with fcntl record locks; flock(1) takes a lock of another
# kind that they never see, so the locks are held here by a small Python process. scripts/setup
# is made to believe that one installed package (tmux) is missing, so that it runs apt-get
# update and install (which then changes nothing) with the locks held.
# Usage: tests/manual/setup_waits_for_lock.sh [seconds to hold the locks (40)]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
hold=${1:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/dpkg-query" <<'SHIM'
#!/bin/sh
# Reports tmux as not installed; every other package as installed.
for last; do :; done
if [ "$last" = tmux ]; then printf 'unknown ok not-installed'; else printf 'install ok installed'; fi
SHIM
chmod +x "$work/dpkg-query"
# The package lists' lock is held for the first half (apt-get update waits), dpkg's locks for
# the whole time (apt-get install waits after the update).
/usr/bin/python3 - "$hold" <<'HOLD' &
import fcntl, sys, time
hold = float(sys.argv[1])
dpkg = [open(p, "a") for p in ("/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock")]
lists = open("/var/lib/apt/lists/lock", "a")
for f in dpkg + [lists]:
    fcntl.lockf(f, fcntl.LOCK_EX)
print(f"holding the package lists' lock for {hold / 2:.0f} s and dpkg's for {hold:.0f} s",
      flush=True)
time.sleep(hold / 2)
fcntl.lockf(lists, fcntl.LOCK_UN)
time.sleep(hold / 2)
HOLD
holder=$!
sleep 2
start=$(date +%s)
PATH="$work:$PATH" "$here/scripts/setup"
took=$(($(date +%s) - start))
wait "$holder"
if [ "$took" -ge $((hold - 3)) ]; then
    echo "PASS: scripts/setup waited ${took} s for the locks, then finished"
else
    echo "FAIL: scripts/setup finished after ${took} s while the locks were held for ${hold} s"
    exit 1
fi
