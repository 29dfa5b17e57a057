#!/usr/bin/env bash
# Saves a picture of each tab of the real Vantor window into docs/screenshots/ (1-What.png ..
# 4-Log.png). The window runs under a virtual X server on a demo installation, takes the
# pictures itself once the scanner has started (VANTOR_SCREENSHOT_DIR) and leaves through its
# orderly exit: nothing to click and no screen needed.
#
#   bash scripts/screenshots.sh                  a fresh demo installation (make-demo-installation.sh)
#   bash scripts/screenshots.sh PROGRAM_FOLDER   an existing installation's Vantor folder
#
# VANTOR_BUILD_DIR names the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VANTOR_BUILD_DIR:-build}
out=docs/screenshots

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vantor >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 1 ]; then
  home=$(cd "$1" && pwd)
else
  bash scripts/make-demo-installation.sh "$work/demo" >/dev/null
  # The program folder is the sub-folder of the host's folder (the one holding pellix.ini)
  # that holds the drive table; by convention "Vantor".
  ini=$(find "$work/demo" -name pellix.ini -print -quit)
  [ -n "$ini" ] || { echo "screenshots: the demo installation has no pellix.ini" >&2; exit 1; }
  host=$(dirname "$ini")
  home=$(find "$host" -mindepth 2 -maxdepth 2 -name drives.ini -printf '%h\n' -quit)
  [ -n "$home" ] || home="$host/Vantor"
fi

mkdir -p "$out"
rm -f "$out"/*.png
VANTOR_SCREENSHOT_DIR="$PWD/$out" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
  timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" "$build/bin/vantor" --home "$home"
ls "$out"/*.png
