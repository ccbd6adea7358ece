#!/bin/sh
# The session against a real Secret Service: gnome-keyring on a private session bus with an
# unlocked collection, in a throw-away home. First without the daemon (the private file), then
# with it, in two processes so that the session has to survive a restart.
# Usage: secret_service.sh UNIT_TEST_BINARY
set -eu
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
exec dbus-run-session --config-file="$(dirname "$0")/session_bus.conf" -- sh -eu -c '
  bin=$1
  VELORIN_SECRET_SERVICE=down "$bin" --gtest_filter="SecretService.*"
  printf "velorin-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  VELORIN_SECRET_SERVICE=up "$bin" --gtest_filter="SecretService.TheSessionIsKeptInTheKeyring"
  VELORIN_SECRET_SERVICE=up "$bin" --gtest_filter="SecretService.TheSessionSurvivesARestart"
' sh "$bin"
