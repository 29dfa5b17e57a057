#!/usr/bin/env bash
# Builds the Debian package from an existing build tree, unpacks it into a scratch folder with
# dpkg -x and checks what a user gets: the installed program runs, the desktop entry, AppStream
# data, icons, user unit and manual page pass their own validators, lintian finds no error, a
# copy run by an ordinary user in the root-owned program folder says what to do, and the unit's
# stop (SIGTERM) ends a running program cleanly.
#
#   bash scripts/package-test.sh [BUILD]      (default BUILD: build)
#
# Needs the packages of scripts/install-deps.sh; systemd-analyze is used where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The package always installs into the Pellix installation under /opt/pellix, whatever prefix the
# tree was configured with before.
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/opt/pellix >/dev/null
cmake --build "$build" --target vantor vantor_desktop_files >/dev/null

scratch=$(mktemp -d /tmp/vantor-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The unprivileged user must reach the unpacked program.
chmod 755 "$scratch"
(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/vantor_*.deb)
root="$scratch/root"
dpkg -x "$deb" "$root"
program="$root/opt/pellix/vantor/vantor"
echo "== $(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"

failures=0
pass() { echo "ok   - $1"; }
fail() {
  echo "FAIL - $1"
  [ -z "${2:-}" ] || sed 's/^/       /' <<<"$2"
  failures=$((failures + 1))
}
# check NAME COMMAND...: passes when the command succeeds and prints nothing at all.
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1) && [ -z "$out" ]; then pass "$name"; else fail "$name" "$out"; fi
}
# Qt writes a note on a missing runtime folder; give every run one of its own.
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# The installed program answers --version with the package's version.
version=$(dpkg-deb -f "$deb" Version)
status=0
answer=$(QT_QPA_PLATFORM=offscreen "$program" --version 2>&1) || status=$?
if [ "$status" -eq 0 ] && [ "$answer" = "vantor ${version%-*}" ]; then pass "--version: $answer"; else fail "--version" "$answer"; fi
for f in opt/pellix/vantor/vantor.html opt/pellix/share/doc/vantor/drives.ini usr/share/doc/vantor/copyright; do
  if [ -f "$root/$f" ]; then pass "installed /$f"; else fail "installed /$f"; fi
done
link=$(readlink "$root/usr/bin/vantor" || true)
if [ "$link" = /opt/pellix/vantor/vantor ]; then pass "/usr/bin/vantor -> $link"; else fail "/usr/bin/vantor" "$link"; fi

# Desktop entry, AppStream data (with the desktop entry and icon it names) and icons.
desktop=$(ls "$root"/usr/share/applications/*.desktop)
check "desktop-file-validate $(basename "$desktop")" desktop-file-validate "$desktop"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) && out2=$(appstreamcli validate-tree --no-net "$root" 2>&1) &&
  pass "appstreamcli validate --no-net $(basename "$metainfo")" ||
  fail "appstreamcli validate --no-net" "$out${out2:+
$out2}"
id=$(basename "$desktop" .desktop)
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  if file "$png" 2>/dev/null | grep -q "PNG image data, $size x $size,"; then pass "icon ${size}x${size}"; else fail "icon ${size}x${size}" "$(file "$png" 2>&1)"; fi
done
svg="$root/usr/share/icons/hicolor/scalable/apps/$id.svg"
if file "$svg" | grep -q "SVG"; then pass "icon scalable"; else fail "icon scalable" "$(file "$svg")"; fi

# The user unit. systemd-analyze looks for the program at its installed place, so it verifies a
# copy whose paths point into the unpacked tree; its manual page is looked up there too.
unit="$root/usr/lib/systemd/user/vantor.service"
if command -v systemd-analyze >/dev/null; then
  sed "s#/opt/pellix/#$root/opt/pellix/#g" "$unit" >"$scratch/vantor.service"
  check "systemd-analyze verify vantor.service" env MANPATH="$root/usr/share/man" systemd-analyze verify "$scratch/vantor.service"
else
  echo "skip - systemd-analyze verify: systemd-analyze is not installed"
fi
for line in "ExecStart=/opt/pellix/vantor/vantor --headless" "KillSignal=SIGTERM"; do
  if grep -qxF "$line" "$unit"; then pass "unit: $line"; else fail "unit: $line"; fi
done

# The manual page renders without warnings and has its sections.
page="$root/usr/share/man/man1/vantor.1.gz"
if err=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$scratch/man.txt") && [ -z "$err" ]; then
  missing=""
  for section in SYNOPSIS OPTIONS "EXIT STATUS" FILES "DRIVE TABLE" --status --version; do
    grep -q -- "$section" "$scratch/man.txt" || missing="$missing $section"
  done
  if [ -z "$missing" ]; then pass "man -l vantor.1.gz"; else fail "man -l vantor.1.gz: missing$missing"; fi
else
  fail "man -l vantor.1.gz" "$err"
fi

# lintian: no error (its one override, the /opt layout, is in the package).
if out=$(lintian --fail-on error "$deb" 2>&1); then
  pass "lintian: no error${out:+ ($(grep -c '^[WI]:' <<<"$out") other notes)}"
  grep '^[WI]:' <<<"$out" | sed 's/^/       /' || true
else
  fail "lintian" "$out"
fi

# An installation for the whole system run by an ordinary user: the folder is named with the way out.
shut="$root/opt/pellix/vantor"
if [ "$(id -u)" -eq 0 ]; then
  as=(runuser -u "${VANTOR_TEST_USER:-nobody}" --)
  chmod -R go+rX "$root"
else
  as=()
  chmod a-w "$shut"
fi
status=0
err=$("${as[@]}" env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR= "$program" --headless 2>&1 >/dev/null) || status=$?
[ "$(id -u)" -eq 0 ] || chmod u+w "$shut"
if [ "$status" -eq 1 ] && grep -q "cannot write to its program folder: $shut" <<<"$err" && grep -q -- "--home DIR" <<<"$err"; then
  pass "read-only program folder: exit status 1, says to use --home"
else
  fail "read-only program folder (exit status $status)" "$err"
fi

# The unit's stop: SIGTERM ends a running headless program on a demo installation with status 0.
bash scripts/make-demo-installation.sh "$scratch/demo" >/dev/null
QT_QPA_PLATFORM=offscreen "$program" --home "$scratch/demo/Vantor" --headless >"$scratch/run.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "Ok" "$scratch/run.log" && break; sleep 0.1; done
kill -TERM "$pid"
# The unit gives the orderly exit 30 seconds (TimeoutStopSec) before it kills.
status=0
timeout 30 tail --pid="$pid" -f /dev/null || { kill -KILL "$pid"; status=timeout; }
[ "$status" = timeout ] || wait "$pid" || status=$?
if [ "$status" = 0 ]; then pass "SIGTERM to a running program: exit status 0"; else fail "SIGTERM (exit status $status)" "$(tail -n 20 "$scratch/run.log")"; fi

if [ "$failures" -gt 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "all package checks passed"
