#!/usr/bin/env bash
# Stops the emulators that start_emulators.sh started, by the pids it left (each leads its own
# process group, so the children go too).
#   stop_emulators.sh STATE_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
state=${1:-$root/build/emulators}
for name in auth firestore; do
  file="$state/$name.pid"
  [ -f "$file" ] || continue
  pid=$(cat "$file")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
    for _ in $(seq 1 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  fi
  rm -f "$file"
done
exit 0
