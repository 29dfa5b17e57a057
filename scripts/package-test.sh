#!/usr/bin/env bash
# Builds the Debian package from an existing build tree, unpacks it into a scratch folder with
# dpkg -x and checks what a user gets: the installed program runs, the desktop entry, AppStream
# data, icons, user unit and manual page pass their own validators, lintian finds no error, and
# the menu's and the unit's commands run with no argument for an ordinary user and for root, each
# in a program folder of their own: journal lines, --status, --info, a usage error, the unit's stop.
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

# The installation for the whole system, as every user meets it: Pellix's files in /opt/pellix
# (a demo installation's), nothing copied by hand. The menu's and the unit's commands run with no
# argument, each user in a program folder of their own; nothing is written into the installation.
# The machine's administrator puts the drive table that maps the catalogue's drive letters beside
# the program once, for every user.
bash scripts/make-demo-installation.sh "$scratch/demo" >/dev/null
cp "$scratch/demo/pellix.ini" "$scratch/demo/pellix.exe" "$root/opt/pellix/"
cp "$scratch/demo/Vantor/drives.ini" "$root/opt/pellix/vantor/"
installed_before=$(find "$root/opt/pellix" -printf '%p %s %T@\n' | sort)
if [ "$(id -u)" -eq 0 ]; then
  user=${VANTOR_TEST_USER:-nobody}
  # setpriv runs the program itself as the user (runuser would stand between, and catch signals).
  as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups --)
  chmod -R go+rX "$root"
  chown -R "$user" "$scratch/demo/drive_c"
else
  user=$(id -un)
  as=()
fi
home="$scratch/home"
mkdir -p "$home"
chown "$user" "$home"
# The folder is made by the first run.
userfolder="$home/.local/share/vantor"
# What a user's session gives every program: HOME and a run-time folder of their own.
session=(env HOME="$home" XDG_RUNTIME_DIR= QT_QPA_PLATFORM=offscreen)
vantor() { "${as[@]}" "${session[@]}" "$program" "$@"; }

unit_command=$(sed -n 's#^ExecStart=/opt/pellix/#'"$root"'/opt/pellix/#p' "$unit")
menu_command=$(sed -n 's#^Exec=/opt/pellix/#'"$root"'/opt/pellix/#p' "$desktop")
status=0
out=$(vantor --status 2>&1) || status=$?
if [ "$status" -eq 1 ] && [ "$out" = "vantor: no instance is running in $userfolder" ]; then
  pass "--status before the first run names the user's folder"
else
  fail "--status before the first run (exit status $status)" "$out"
fi

# The unit's command: the user's folder is made, Pellix's settings come from the installation.
"${as[@]}" "${session[@]}" $unit_command >"$scratch/unit.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "^Ok" "$scratch/unit.log" 2>/dev/null && break; sleep 0.1; done
if [ -d "$userfolder" ] && [ "$(stat -c %U:%a "$userfolder")" = "$user:700" ]; then
  pass "the unit's command ($unit_command) makes $userfolder, the user's alone"
else
  fail "the unit's command: no program folder of the user's" "$(ls -la "$home/.local/share" 2>&1; cat "$scratch/unit.log")"
fi
vantor --quit >/dev/null 2>&1 || true
status=0
timeout 30 tail --pid="$pid" -f /dev/null || { kill -KILL "$pid"; status=timeout; }
[ "$status" = timeout ] || wait "$pid" || status=$?
if [ "$status" = 0 ]; then pass "--quit ends the unit's instance: exit status 0"; else fail "--quit (exit status $status)" "$(cat "$scratch/unit.log")"; fi
# The user's settings, as chosen in the window: scanning allowed all day.
cp "$scratch/demo/Vantor/vantor.ini" "$userfolder/"
chown "$user" "$userfolder/vantor.ini"

# Again with those settings: it catalogues the demo's files and says so in the journal.
"${as[@]}" "${session[@]}" $unit_command >"$scratch/unit.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  vantor --scan-now >/dev/null 2>&1 || true
  # Both task folders visited (the Samples folder and its Holiday sub-folder) and every row complete.
  grep -q '^Scanned C:\\Samples\\ - ' "$scratch/unit.log" && grep -q '^Scanned C:\\Samples\\Holiday\\ - ' "$scratch/unit.log" &&
    [ "$(vantor --status 2>/dev/null | sed -n 's/^waiting: //p')" = 0 ] && break
  sleep 0.2
done
if grep -q '^Scanned C:\\Samples\\ - [1-9][0-9]* added, 0 replaced, 0 removed$' "$scratch/unit.log"; then
  pass "journal: $(grep -m1 '^Scanned C:\\Samples\\ - ' "$scratch/unit.log")"
else
  fail "journal lines of the folder visits" "$(cat "$scratch/unit.log")"
fi
cp "$scratch/demo/drive_c/Samples/sunset.jpg" "$scratch/demo/drive_c/Samples/sunset again.jpg"
chown "$user" "$scratch/demo/drive_c/Samples/sunset again.jpg"
rm "$scratch/demo/drive_c/Samples/board.bmp"
for _ in $(seq 100); do
  vantor --scan-now >/dev/null 2>&1 || true
  grep -q '^Scanned C:\\Samples\\ - 1 added, 0 replaced, 1 removed$' "$scratch/unit.log" && break
  sleep 0.2
done
if [ "$(grep -c '^Scanned C:\\Samples\\ - 1 added, 0 replaced, 1 removed$' "$scratch/unit.log")" = 1 ]; then
  pass "journal: one line for the visit that saw a file come and one go"
else
  fail "journal line of a changed folder" "$(cat "$scratch/unit.log")"
fi
for _ in $(seq 100); do [ "$(vantor --status 2>/dev/null | sed -n 's/^waiting: //p')" = 0 ] && break; sleep 0.2; done

# --info as the user: a catalogued file, a file not catalogued, a missing one.
status=0
out=$(vantor --info "$scratch/demo/drive_c/Samples/sunset again.jpg" 2>&1) || status=$?
if [ "$status" -eq 0 ] && grep -q ": catalogued$" <<<"$out" && grep -q "^    md5: $(md5sum <"$scratch/demo/drive_c/Samples/sunset.jpg" | cut -d' ' -f1)$" <<<"$out"; then
  pass "--info on a catalogued file shows its row"
else
  fail "--info on a catalogued file (exit status $status)" "$out"
fi
status=0
out=$(vantor --info "$scratch/demo/drive_c/Samples/notes.txt" "$scratch/demo/drive_c/Samples/gone.jpg" 2>&1) || status=$?
if [ "$status" -eq 1 ] && grep -q "notes.txt: not catalogued$" <<<"$out" && grep -q "gone.jpg: not catalogued (no such file)$" <<<"$out"; then
  pass "--info on an uncatalogued and a missing file: exit status 1"
else
  fail "--info on an uncatalogued and a missing file (exit status $status)" "$out"
fi
status=0
out=$(vantor --bogus 2>&1) || status=$?
if [ "$status" -eq 64 ] && [ "$out" = "vantor: Unknown option '--bogus'. Try 'vantor --help'." ]; then
  pass "usage error: one line, exit status 64"
else
  fail "usage error (exit status $status)" "$out"
fi
# The unit's stop: SIGTERM ends the running program cleanly.
kill -TERM "$pid"
status=0
timeout 30 tail --pid="$pid" -f /dev/null || { kill -KILL "$pid"; status=timeout; }
[ "$status" = timeout ] || wait "$pid" || status=$?
if [ "$status" = 0 ]; then pass "SIGTERM to a running program: exit status 0"; else fail "SIGTERM (exit status $status)" "$(tail -n 20 "$scratch/unit.log")"; fi

# The menu's command, with a window (drawn off screen here): the same folder, the same instance rules.
"${as[@]}" "${session[@]}" $menu_command >"$scratch/menu.log" 2>&1 &
pid=$!
for _ in $(seq 100); do vantor --status >/dev/null 2>&1 && break; sleep 0.2; done
status=0
vantor --quit >/dev/null 2>&1 || status=1
timeout 30 tail --pid="$pid" -f /dev/null || { kill -KILL "$pid"; status=timeout; }
[ "$status" = timeout ] || wait "$pid" || status=$?
if [ "$status" = 0 ]; then pass "the menu's command ($menu_command) runs and quits: exit status 0"; else fail "the menu's command (exit status $status)" "$(cat "$scratch/menu.log")"; fi

# Root, too, keeps its files in a folder of its own.
if [ "$(id -u)" -eq 0 ]; then
  status=0
  out=$(env HOME="$scratch/roothome" XDG_RUNTIME_DIR= QT_QPA_PLATFORM=offscreen "$program" --headless --once 2>&1) || status=$?
  if [ -f "$scratch/roothome/.local/share/vantor/vantor.ini" ]; then
    pass "root's run keeps its files in root's own folder (exit status $status)"
  else
    fail "root's run (exit status $status)" "$out"
  fi
fi
if [ "$(find "$root/opt/pellix" -printf '%p %s %T@\n' | sort)" = "$installed_before" ]; then
  pass "nothing was written into the installation"
else
  fail "files were written into the installation" "$(diff <(echo "$installed_before") <(find "$root/opt/pellix" -printf '%p %s %T@\n' | sort))"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "all package checks passed"
