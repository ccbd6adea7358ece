#!/usr/bin/env bash
# One entry for a fresh Debian 12 machine:
#   ./velorin.sh run    install what is missing, build, generate the assets, start the program
#   ./velorin.sh run --prefix DIR   the same, but install into DIR and start the installed program
#   ./velorin.sh test   the same set-up, then every test (and a sanitizer build of the unit tests)
#   ./velorin.sh emulators   start the local cloud emulators for a run against them
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qcoro-qt6-dev nlohmann-json3-dev libsimdjson-dev libsqlite3-dev zlib1g-dev
  qt6-networkauth-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sword-text-kjv sword-text-web libsword-utils
  fonts-roboto fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-material-design-icons-iconfont tzdata
  qt6-xdgdesktopportal-platformtheme
  xvfb xauth dbus dbus-x11 desktop-file-utils gnome-keyring libsecret-1-0 libsecret-tools
  curl nodejs openjdk-17-jre-headless google-cloud-cli-firestore-emulator
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

# The cloud tests start the emulators themselves (a CTest fixture); this installs the pinned
# emulator tools from the lockfile first.
start_emulators() {
  [ -x "$top/node_modules/.bin/firebase" ] || (cd "$top" && npm ci --no-audit --no-fund)
}

install_missing
case "$mode" in
  run)
    build "$top/build"
    if [ "${2:-}" = "--prefix" ]; then
      [ -n "${3:-}" ] || { echo "usage: $0 run --prefix DIR [arguments]" >&2; exit 2; }
      prefix=$(realpath -m "$3")
      cmake --install "$top/build" --prefix "$prefix" >/dev/null
      exec "$prefix/bin/velorin" "${@:4}"
    fi
    exec "$top/build/bin/velorin" "${@:2}"
    ;;
  test)
    build "$top/build"
    build "$top/build-sanitize" -DVELORIN_SANITIZE=ON -DVELORIN_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
    start_emulators
    export QT_QPA_PLATFORM=offscreen
    status=0
    echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
    # The leak checker is on; only libraries' own leaks at exit are suppressed.
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp" \
      ctest --test-dir "$top/build-sanitize" -L unit --output-on-failure -j "$jobs" || status=1
    echo "== every test"
    ctest --test-dir "$top/build" --output-on-failure -j "$jobs" || status=1
    exit $status
    ;;
  emulators)
    build "$top/build"
    start_emulators
    "$top/tests/cloud/start_emulators.sh" "$top/build/emulators" "$top/build/firebase/firestore.rules"
    echo "Run against them with:"
    echo "  GCLOUD_PROJECT=demo-velorin FIREBASE_AUTH_EMULATOR_HOST=${FIREBASE_AUTH_EMULATOR_HOST:-127.0.0.1:9099} FIRESTORE_EMULATOR_HOST=${FIRESTORE_EMULATOR_HOST:-127.0.0.1:8080} ./velorin.sh run"
    echo "Stop them with: tests/cloud/stop_emulators.sh build/emulators"
    ;;
  *)
    echo "usage: $0 run|test|emulators" >&2
    exit 2
    ;;
esac
