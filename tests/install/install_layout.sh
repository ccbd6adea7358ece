#!/usr/bin/env bash
# Installs the build into a staging folder under a prefix it was not configured with, checks the
# layout, the entries and the run paths, then starts the installed program with a fresh home.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="/opt/velorin check"
stage=$work/stage
fail() { echo "FAIL: $*" >&2; exit 1; }
# Install writes nothing into the build tree but CMake's own manifest, so two installs from one
# build (other prefixes, other staging folders) cannot cross. (Other tests may write into the
# build tree meanwhile: only files naming this install's prefix count.)
marker=$work/marker
touch "$marker"
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
root=$stage$prefix
written=$(find "$build" -type f -newer "$marker" ! -name install_manifest.txt -exec grep -l "$prefix" {} + || true)
[ -z "$written" ] || fail "install wrote into the build tree: $written"
# A second install under another prefix leaves the first one's entries as they were.
other=$work/other
DESTDIR=$other cmake --install "$build" --prefix /usr/local >/dev/null
grep -qx "Exec=\"/usr/local/bin/velorin\"" "$other/usr/local/share/applications/velorin.desktop" || fail "the second install's entry does not start /usr/local/bin/velorin"

# Nothing may land outside the prefix (an absolute destination would escape the staging folder).
outside=$(cd "$stage" && find . -type f | grep -v "^\.$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

for f in bin/velorin lib/velorin/libvelorin_app.so lib/velorin/libvelorin_core.so \
         lib/velorin/libvelorin_platform.so lib/velorin/velorin-notifier \
         share/applications/velorin.desktop share/icons/hicolor/scalable/apps/velorin.svg \
         share/icons/hicolor/256x256/apps/velorin.png etc/xdg/autostart/velorin-notifier.desktop; do
  [ -f "$root/$f" ] || fail "missing $f"
done
ls "$root"/share/velorin/assets/bible/* >/dev/null 2>&1 || fail "no Bible assets under share/velorin"

# Run paths are relative to the binaries; none points back into the build tree.
for f in bin/velorin lib/velorin/*.so lib/velorin/velorin-notifier; do
  paths=$(readelf -d "$root"/$f | grep -E 'RPATH|RUNPATH' || true)
  case "$paths" in *"$build"*|*"$(cd "$build" && pwd)"*) fail "$f keeps a build-tree run path: $paths" ;; esac
done

for entry in share/applications/velorin.desktop etc/xdg/autostart/velorin-notifier.desktop; do
  desktop-file-validate "$root/$entry" || fail "$entry does not validate"
  grep -qx "Exec=\"$prefix/bin/velorin\"\( --notifier\)\?" "$root/$entry" || fail "$entry does not start $prefix/bin/velorin"
done

# The installed program on its own: fresh home, no build-tree hints, nothing from the build's
# library path. It must still run after a few seconds and report no start-up failure.
home=$work/home
mkdir -p "$home" "$work/run"
chmod 700 "$work/run"
log=$work/run.log
# Its own runtime folder, so a copy already running for this user does not take the start over.
env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  timeout 6 "$root/bin/velorin" >"$log" 2>&1 && status=0 || status=$?
[ "$status" -eq 124 ] || { cat "$log" >&2; fail "the installed program ended early (status $status)"; }
if grep -E "Start-up failed|cannot|error while loading" "$log" >&2; then fail "the installed program reported a failure"; fi
[ -f "$home/.config/Velorin/window.ini" ] || [ -d "$home/.local/share/Velorin" ] || fail "nothing written under the fresh home"
echo "install layout ok"
