#!/usr/bin/env bash
# Work leaves the UI thread one way: kit/Platform/Background.h. A second way (a hand-made watcher,
# a pool of its own, a bare QtConcurrent call) brings back the bugs that helper exists to prevent:
# results applied to a receiver already gone, or to a state the user has left.
set -euo pipefail
root=${1:?source folder}
cd "$root"
found=$(grep -rnE 'QtConcurrent|QFutureWatcher|QThreadPool|QPromise' \
          --include='*.cpp' --include='*.h' app kit cli tests bench fuzz \
        | grep -v '^kit/Platform/Background\.h:' || true)
if [ -n "$found" ]; then
  echo "Off-thread work outside kit/Platform/Background.h:"
  echo "$found"
  exit 1
fi
echo "one async helper: ok"
