#!/usr/bin/env bash
# Report runs across PostgreSQL servers (not part of make test): a standby against its primary,
# a book sharded over two data servers against the same book on one server, and --jobs on a
# server against one process.
#
#   bench/bench_cluster.sh [BUILD] [ROWS]     (default: build 100000)
#
# The servers are scripts/pg_test_cluster's (a primary with its streaming standby, two data
# servers; the primary is also the coordinator of the sharded book). The books are the demo's:
# company 1 with ROWS tax rows (2 ROWS in the book, as bench_postgresql.sh), and 16 companies of
# 50,000 for --jobs; kept in /tmp. Each figure is the median of five runs, the two sides of a
# comparison alternating; every pair of outputs is compared byte for byte. The plan of a
# company's documents joined to their tax rows on the coordinator is printed last.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rows=${2:-100000}
host=$build/bin/nrwhost
state=$(mktemp /tmp/nrw-bench-cluster.XXXXXX)
work=$(mktemp -d /tmp/nrw-bench-work.XXXXXX)
cleanup() {
  "$root/scripts/pg_test_cluster" stop "$state" || true
  rm -rf "$work"
}
trap cleanup EXIT
"$root/scripts/pg_test_cluster" start "$state"

server_dir() { sed -n 's/^dir=//p' "$state.$1"; }
server_port() { sed -n 's/^port=//p' "$state.$1"; }
url() { echo "postgresql://nrw_admin@/$2?host=$(server_dir "$1")&port=$(server_port "$1")"; }
psql_on() { psql -X -A -t -q -h "$(server_dir "$1")" -p "$(server_port "$1")" -U nrw_admin -d "$2" "${@:3}"; }
new_database() { psql_on "$1" postgres -c "create database $2"; }

book_of() {  # book_of FILE ROWS [COMPANIES]
  if [ ! -f "$1" ]; then
    "$host" demo --db "$1.tmp" --rows "$2" --companies "${3:-3}" --seed 2026 --force >/dev/null
    mv "$1.tmp" "$1"
  fi
}
book=/tmp/nrw_bench_provider_$rows.sqlite
book_of "$book" $((rows * 2))
book16=/tmp/nrw_bench_cluster_16.sqlite
book_of "$book16" 800000 16

new_database primary comum
"$host" copy --from "$book" --to "$(url primary comum)" >/dev/null
new_database primary muitas
"$host" copy --from "$book16" --to "$(url primary muitas)" >/dev/null
for name in primary dados1 dados2; do new_database "$name" fragmentado; done
"$host" copy --from "$book" --to "$(url primary fragmentado)" --partitioned \
  --data-server "$(url dados1 fragmentado)" --data-server "$(url dados2 fragmentado)" >/dev/null
written=$(psql_on primary postgres -c 'select pg_current_wal_lsn()')
until [ "$(psql_on standby postgres -c "select pg_last_wal_replay_lsn() >= '$written'")" = t ]; do
  sleep 0.1
done

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Median of five runs of each side, alternating; prints "a b" in seconds.
compare() {  # compare OUT_A OUT_B -- ARGS_A -- ARGS_B
  local out_a=$1 out_b=$2 a=() b=() ta=() tb=() t0
  shift 3
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for _ in 1 2 3 4 5; do
    t0=$(now_ms); "$host" run "${a[@]}" --out "$out_a" >/dev/null 2>&1; ta+=($(($(now_ms) - t0)))
    t0=$(now_ms); "$host" run "${b[@]}" --out "$out_b" >/dev/null 2>&1; tb+=($(($(now_ms) - t0)))
  done
  cmp -s "$out_a" "$out_b" || echo "(the outputs differ: $out_a $out_b)" >&2
  printf '%s %s\n' \
    "$(printf '%s\n' "${ta[@]}" | sort -n | sed -n 3p | awk '{ printf "%.2f", $1 / 1000 }')" \
    "$(printf '%s\n' "${tb[@]}" | sort -n | sed -n 3p | awk '{ printf "%.2f", $1 / 1000 }')"
}
period=(--now "01/07/2026 00:00" --param pDataInicial=01/01/2026 --param pDataFinal=30/06/2026)

printf '| Run | layout | s | against | s |\n|---|---|---|---|---|\n'
for modelo in 2 1; do
  name=$([ $modelo = 2 ] && echo summary || echo detailed)
  run=(--company 1 "${period[@]}" --param pModelo=$modelo)
  read -r p s < <(compare "$work/p.txt" "$work/s.txt" -- --db "$(url primary comum)" "${run[@]}" \
    -- --db "$(url standby comum)" "${run[@]}")
  printf '| company 1, %s | standby | %s | primary | %s |\n' "$name" "$s" "$p"
  read -r o c < <(compare "$work/o.txt" "$work/c.txt" -- --db "$(url primary comum)" "${run[@]}" \
    -- --db "$(url primary fragmentado)" "${run[@]}")
  printf '| company 1, %s | coordinator, 2 data servers | %s | one server | %s |\n' "$name" "$c" "$o"
  run=("${period[@]}" --param pModelo=$modelo)
  read -r one eight < <(compare "$work/1.txt" "$work/8.txt" -- --db "$(url primary muitas)" \
    "${run[@]}" --jobs 1 -- --db "$(url primary muitas)" "${run[@]}" --jobs 8)
  printf '| 16 companies, %s | --jobs 8 | %s | --jobs 1 | %s |\n' "$name" "$eight" "$one"
done

echo
psql_on primary fragmentado -c "explain (verbose, costs off) select D.NUMERONF, I.VALORIMPOSTO
  from LCTOFISSAI D join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI
  where D.CODIGOEMPRESA = 1 and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'"
