#!/usr/bin/env bash
# Installs what is needed, builds, starts a PostgreSQL server for the server-catalogue tests and
# runs every test, then builds and checks the Debian package; then builds and runs the tests once
# more with AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes the image and audio
# probes, the readers of the settings, drive table, host settings, task files and version
# resource, and the control socket's request line, each for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build

pgdir=$(mktemp -d /tmp/vantor-pg.XXXXXX)
trap 'scripts/pg-test-server.sh stop "$pgdir"; rm -rf "$pgdir"' EXIT
eval "$(scripts/pg-test-server.sh start "$pgdir")"

# Permission cases do their file work as an unprivileged user: as root every file can be reached.
if [ "$(id -u)" -eq 0 ]; then
  # A run beside this one may create the user first.
  id -u vantor-test >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin vantor-test ||
    id -u vantor-test >/dev/null
  export VANTOR_TEST_USER=vantor-test
fi

(cd build && ctest --output-on-failure -j 2)

# The Debian package of the same build, unpacked and checked as a user would get it.
bash scripts/package-test.sh build

if [ "${VANTOR_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh build-fuzz "${VANTOR_FUZZ_SECONDS:-15}"
fi

if [ "${VANTOR_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTOR_SANITIZE=ON -DVANTOR_BENCHMARKS=OFF >/dev/null
  cmake --build build-asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j 2)
fi
