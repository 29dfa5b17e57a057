#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server for the tests on a local port and prints the settings
# to export:   eval "$(scripts/pg-test-server.sh start DIR)"   ...   scripts/pg-test-server.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?data folder}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] || { echo "PostgreSQL server not installed" >&2; exit 1; }
run_as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  pwfile=$(mktemp)
  printf '%s\n' "$password" > "$pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$pwfile"
  run_as_pg "$bindir/initdb" -D "$dir/data" -U pellix --pwfile="$pwfile" -A scram-sha-256 >"$dir/initdb.log" 2>&1
  rm -f "$pwfile"
  # A random port below the kernel's range for outgoing connections (from 32768), tried again on
  # another one when it is taken (another server of a test running beside this one).
  for attempt in 1 2 3 4 5; do
    port=${VANTOR_PG_PORT:-$((20000 + RANDOM % 12000))}
    if run_as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null; then
      break
    fi
    if [ "$attempt" -eq 5 ] || [ -n "${VANTOR_PG_PORT:-}" ]; then
      cat "$dir/server.log" >&2
      exit 1
    fi
  done
  PGPASSWORD=$password "$bindir/psql" -h 127.0.0.1 -p "$port" -U pellix -d postgres -qc 'create database pellix' >/dev/null
  echo "export VANTOR_TEST_PG_HOST=127.0.0.1 VANTOR_TEST_PG_PORT=$port VANTOR_TEST_PG_USER=pellix VANTOR_TEST_PG_PASSWORD=$password"
  ;;
stop)
  [ -d "$dir/data" ] && run_as_pg "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  ;;
esac
