#!/usr/bin/env bash
# Starts the Auth emulator (firebase-tools from the committed lockfile) and the Firestore emulator
# jar on 127.0.0.1, waits until both answer, and leaves their pids in the state folder.
#   start_emulators.sh STATE_DIR RULES_FILE
# Hosts come from FIREBASE_AUTH_EMULATOR_HOST / FIRESTORE_EMULATOR_HOST (127.0.0.1:9099 and :8080).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
state=${1:-$root/build/emulators}
rules=${2:-$root/firebase/firestore.rules}
project=${VELORIN_EMULATOR_PROJECT:-demo-velorin}
auth_host=${FIREBASE_AUTH_EMULATOR_HOST:-127.0.0.1:9099}
store_host=${FIRESTORE_EMULATOR_HOST:-127.0.0.1:8080}
jar=${FIRESTORE_EMULATOR_JAR:-/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator/cloud-firestore-emulator.jar}

mkdir -p "$state"
"$(dirname "$0")/stop_emulators.sh" "$state" >/dev/null 2>&1 || true

[ -x "$root/node_modules/.bin/firebase" ] || (cd "$root" && npm ci --no-audit --no-fund >"$state/npm.log" 2>&1)
[ -f "$jar" ] || { echo "Firestore emulator jar missing: $jar" >&2; exit 1; }

# The Auth emulator reads its port from a configuration file; write one for this host.
auth_port=${auth_host##*:}
cat >"$state/firebase.json" <<JSON
{ "emulators": { "singleProjectMode": true, "auth": { "host": "127.0.0.1", "port": $auth_port }, "ui": { "enabled": false } } }
JSON

(cd "$state" && CI=true exec setsid "$root/node_modules/.bin/firebase" emulators:start --only auth \
   --project "$project" --config "$state/firebase.json" >"$state/auth.log" 2>&1) &
echo $! >"$state/auth.pid"
setsid java -Duser.language=en -cp "$jar" com.google.cloud.datastore.emulator.firestore.CloudFirestore \
  --host 127.0.0.1 --port "${store_host##*:}" --project_id "$project" --rules "$rules" >"$state/firestore.log" 2>&1 &
echo $! >"$state/firestore.pid"

answers() { curl -s -o /dev/null --max-time 2 "http://$1/"; }
for _ in $(seq 1 180); do
  if answers "$auth_host" && answers "$store_host"; then
    echo "Emulators answer on $auth_host and $store_host"
    exit 0
  fi
  sleep 0.5
done
echo "Emulators did not start; logs in $state" >&2
tail -n 20 "$state/auth.log" "$state/firestore.log" >&2 || true
"$(dirname "$0")/stop_emulators.sh" "$state" || true
exit 1
