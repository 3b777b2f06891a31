#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests: its own folder, listening only on a Unix socket
# in that folder, no TCP port; the machine's own clusters are never touched.
#   scripts/pg-cluster.sh start DIR [--durable]   prints the lines to export (QV_TEST_PGHOST, QV_TEST_PGUSER)
#   scripts/pg-cluster.sh stop DIR                 stops it and removes DIR
# The tests' cluster skips flushing to disk; --durable starts one that flushes every commit as a
# production server does (fsync, synchronous commits and full page writes on), for benchmarks.
set -euo pipefail
cmd="${1:?start|stop}"; dir="${2:?folder}"; mode="${3:-}"
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/initdb" ] || { echo "PostgreSQL server programs not found" >&2; exit 1; }
# initdb refuses to run as root: the cluster then belongs to an unprivileged user.
as=(); [ "$(id -u)" -eq 0 ] && as=(runuser -u nobody --)
case "$cmd" in
start)
  # fsync off: a crashed throwaway cluster is simply made again.
  flush="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  case "$mode" in
  "") ;;
  --durable) flush="-c fsync=on -c synchronous_commit=on -c full_page_writes=on" ;;
  *) echo "unknown option $mode" >&2; exit 2 ;;
  esac
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
  # The tests connect as the cluster's owner role without a password (trust, local socket only);
  # every other role needs its password, so a wrong one can be tested.
  "${as[@]}" "$bin/initdb" -D "$dir/data" -U qvtest -E UTF8 --locale=C \
      --auth-local=trust --auth-host=reject >/dev/null
  {
    echo "local all qvtest trust"
    echo "local all all scram-sha-256"
  } > "$dir/hba.conf"
  [ "$(id -u)" -eq 0 ] && chown nobody "$dir/hba.conf"
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s start -o \
      "-c listen_addresses='' -c unix_socket_directories='$dir' -c hba_file='$dir/hba.conf' \
       $flush -c max_connections=300"
  echo "export QV_TEST_PGHOST='$dir' QV_TEST_PGUSER=qvtest"
  ;;
stop)
  [ -d "$dir/data" ] && "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -s -m immediate stop || true
  rm -rf "$dir"
  ;;
*) echo "start|stop" >&2; exit 2 ;;
esac
