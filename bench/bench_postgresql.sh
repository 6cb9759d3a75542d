#!/usr/bin/env bash
# Report runs on PostgreSQL side by side with psql on the same data (not part of make test).
#
#   bench/bench_postgresql.sh [BUILD] [ROWS...]     (default: build 100000 1000000)
#
# For each size N: a demo book whose company 1 holds N tax rows (2N in the book), as a SQLite file
# kept in /tmp (shared with bench_report_run); `nrwhost copy` loads it into a throw-away server
# (scripts/pg_test_server: fsync off, the rest as PostgreSQL ships it); then, for company 1 over
# the demo period, the median of three runs of
#   - nrwhost run, summary (pModelo=2) and detailed (pModelo=1), text output;
#   - psql running the provider's aggregate query (the summary's floor) and the ordered dump of
#     the tax rows joined to their documents (the detailed layout's floor), unaligned output to
#     /dev/null (psql's aligned output spends most of its time formatting), each in two forms:
#     one statement over both movements, and the plainest, a statement per movement; each ratio
#     is to the faster form;
#   - the same nrwhost runs on the SQLite file, for reference.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100000 1000000)
host=$build/bin/nrwhost
state=$(mktemp /tmp/nrw-bench-pg.XXXXXX)
work=$(mktemp -d /tmp/nrw-bench-work.XXXXXX)
cleanup() {
  "$root/scripts/pg_test_server" stop "$state" || true
  rm -rf "$work"
}
trap cleanup EXIT

"$root/scripts/pg_test_server" start "$state"
dir=$(sed -n 's/^dir=//p' "$state")
port=$(sed -n 's/^port=//p' "$state")
psql_on() { psql -X -A -t -q -h "$dir" -p "$port" -U nrw_admin -d "$1" "${@:2}"; }

now_ns() { date +%s%N; }
# Median wall time in seconds of three runs of a command.
median3() {
  local times=() t0 t1
  for _ in 1 2 3; do
    t0=$(now_ns)
    "$@" >/dev/null 2>&1
    t1=$(now_ns)
    times+=($(( (t1 - t0) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p | awk '{ printf "%.3f", $1 / 1000 }'
}

cat >"$work/aggregate.sql" <<'EOF'
select ORIGEM, CODIGOOPERACAOFIS, CODIGOESTAB, CODIGOCFOP, sum(VALORCONTABIL), sum(BASEIMPOSTO),
  sum(VALORIMPOSTO)
from (
select 'A' ORIGEM, D.CODIGOESTAB, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.VALORCONTABIL,
  I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISENT D
join LCTOFISENTIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISENT = D.CHAVELCTOFISENT
where D.CODIGOEMPRESA = 1
  and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
union all
select 'B' ORIGEM, D.CODIGOESTAB, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.VALORCONTABIL,
  I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISSAI D
join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI
where D.CODIGOEMPRESA = 1
  and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
) T
group by ORIGEM, CODIGOOPERACAOFIS, CODIGOESTAB, CODIGOCFOP;
EOF
cat >"$work/dump.sql" <<'EOF'
select * from (
select 'A' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFISENT CHAVE, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF,
  D.SERIENF, D.CODIGOPESSOA, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO,
  I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISENT D join LCTOFISENTIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISENT = D.CHAVELCTOFISENT
where D.CODIGOEMPRESA = 1 and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
union all
select 'B' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFISSAI CHAVE, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF,
  D.SERIENF, D.CODIGOPESSOA, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO,
  I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISSAI D join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI
where D.CODIGOEMPRESA = 1 and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
) T order by ORIGEM, CODIGOCFOP, CODIGOOPERACAOFIS, NUMERONF;
EOF

# The plainest form of the same work: a statement per movement.
: >"$work/plain_aggregate.sql"
: >"$work/plain_dump.sql"
for m in ENT SAI; do
  cat >>"$work/plain_aggregate.sql" <<EOF
select D.CODIGOESTAB, I.CODIGOOPERACAOFIS, I.CODIGOCFOP, sum(I.VALORCONTABIL), sum(I.BASEIMPOSTO),
  sum(I.VALORIMPOSTO)
from LCTOFIS$m D join LCTOFIS${m}IMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFIS$m = D.CHAVELCTOFIS$m
where D.CODIGOEMPRESA = 1 and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
group by D.CODIGOESTAB, I.CODIGOOPERACAOFIS, I.CODIGOCFOP;
EOF
  cat >>"$work/plain_dump.sql" <<EOF
select D.CODIGOESTAB, D.CHAVELCTOFIS$m, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF, D.SERIENF,
  D.CODIGOPESSOA, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO,
  I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFIS$m D join LCTOFIS${m}IMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFIS$m = D.CHAVELCTOFIS$m
where D.CODIGOEMPRESA = 1 and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
order by I.CODIGOCFOP, I.CODIGOOPERACAOFIS, D.NUMERONF;
EOF
done

# The smaller of two figures, and a ratio.
least() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (a < b ? a : b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

run_args=(--company 1 --now "01/07/2026 00:00" --param pDataInicial=01/01/2026
          --param pDataFinal=30/06/2026)

printf '| Tax rows | nrwhost copy | tax rows/s (COPY / whole copy) | Summary | psql aggregate: one statement / per movement | ratio to the faster | Detailed txt | psql ordered dump: one statement / per movement | ratio to the faster | SQLite summary / detailed |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for n in "${sizes[@]}"; do
  book=/tmp/nrw_bench_provider_$n.sqlite
  if [ ! -f "$book" ]; then
    "$host" demo --db "$book.tmp" --rows $((n * 2)) --seed 2026 --force >/dev/null
    mv "$book.tmp" "$book"
  fi
  db=livro_$n
  psql_on postgres -c "create database $db"
  url="postgresql://nrw_admin@/$db?host=$dir&port=$port"
  t0=$(now_ns)
  copy_out=$("$host" copy --from "$book" --to "$url")
  t1=$(now_ns)
  copy_s=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f", ns / 1e9 }')
  # Tax rows a second: while their tables load (as nrwhost copy reports it) / over the whole copy.
  rate="$(echo "$copy_out" | sed -n 's/.*(\([0-9.]*\) lançamentos por segundo.*/\1/p' | tr -d .) / \
$(awk -v rows=$((n * 2)) -v ns=$((t1 - t0)) 'BEGIN { printf "%d", rows / (ns / 1e9) }')"

  summary=$(median3 "$host" run --db "$url" "${run_args[@]}" --param pModelo=2 --out "$work/s.txt")
  aggregate=$(median3 psql_on "$db" -f "$work/aggregate.sql")
  plain_aggregate=$(median3 psql_on "$db" -f "$work/plain_aggregate.sql")
  detailed=$(median3 "$host" run --db "$url" "${run_args[@]}" --param pModelo=1 --out "$work/d.txt")
  dump=$(median3 psql_on "$db" -f "$work/dump.sql")
  plain_dump=$(median3 psql_on "$db" -f "$work/plain_dump.sql")
  sqlite_summary=$(median3 "$host" run --db "$book" "${run_args[@]}" --param pModelo=2 \
                   --out "$work/ss.txt")
  sqlite_detailed=$(median3 "$host" run --db "$book" "${run_args[@]}" --param pModelo=1 \
                    --out "$work/sd.txt")
  cmp -s "$work/s.txt" "$work/ss.txt" || echo "(the summary differs from the SQLite file's)" >&2
  cmp -s "$work/d.txt" "$work/sd.txt" || echo "(the detailed report differs from the SQLite file's)" >&2
  printf '| %s | %s s | %s | %s s | %s / %s s | %sx | %s s | %s / %s s | %sx | %s / %s s |\n' "$n" \
    "$copy_s" "$rate" "$summary" "$aggregate" "$plain_aggregate" \
    "$(ratio "$summary" "$(least "$aggregate" "$plain_aggregate")")" \
    "$detailed" "$dump" "$plain_dump" \
    "$(ratio "$detailed" "$(least "$dump" "$plain_dump")")" \
    "$sqlite_summary" "$sqlite_detailed"
done
