#!/usr/bin/env bash
# A book of many companies and years on PostgreSQL, in the common and the partitioned layout: the
# plans of the report's statements (EXPLAIN ANALYZE of each, as the provider and the plug-in bind
# them) and the time of report runs for one company. The figures of docs/scaling.md.
#
#   bench/bench_scaling.sh [BUILD] [COPIES]       (default: build 10)
#
# The book: the demo book of bench_postgresql.sh at 100,000 tax rows (3 companies, half a year)
# copied COPIES times, copy k under company codes 10k+1..10k+3 and moved k mod 5 years back, so
# 3 x COPIES companies over five years (2,000,000 tax rows at 10 copies).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
copies=${2:-10}
host=$build/bin/nrwhost
book=/tmp/nrw_bench_provider_100000.sqlite
state=$(mktemp /tmp/nrw-bench-pg.XXXXXX)
work=$(mktemp -d /tmp/nrw-bench-work.XXXXXX)
cleanup() {
  "$root/scripts/pg_test_server" stop "$state" || true
  rm -rf "$work"
}
trap cleanup EXIT

[ -f "$book" ] || "$host" demo --db "$book" --rows 200000 --seed 2026 >/dev/null
"$root/scripts/pg_test_server" start "$state"
dir=$(sed -n 's/^dir=//p' "$state")
port=$(sed -n 's/^port=//p' "$state")
psql_on() { psql -X -q -h "$dir" -p "$port" -U nrw_admin -d "$1" "${@:2}"; }
now_ns() { date +%s%N; }
seconds() {
  local t0 t1
  t0=$(now_ns)
  "$@" >/dev/null
  t1=$(now_ns)
  awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f", ns / 1e9 }'
}

build_book() {
  local db=$1 layout=$2 k m
  psql_on postgres -c "create database $db"
  "$host" copy --from "$book" --to "postgresql://nrw_admin@/$db?host=$dir&port=$port" $layout \
    >/dev/null
  local sql="begin;"
  for k in $(seq 1 $((copies - 1))); do
    local shift="interval '$((k % 5)) years'"
    local add="CODIGOEMPRESA + 10 * $k"
    sql+="insert into EMPRESA select $add, NOMEEMPRESA || ' $k', CNPJ from EMPRESA where CODIGOEMPRESA < 10;"
    sql+="insert into ESTAB select $add, CODIGOESTAB, APELIDOESTAB, NOMEESTAB, SIGLAESTADO, CNPJ from ESTAB where CODIGOEMPRESA < 10;"
    sql+="insert into PESSOA select $add, CODIGOPESSOA, NOMEPESSOA, SIGLAESTADO from PESSOA where CODIGOEMPRESA < 10;"
    sql+="insert into OPERACAOFIS select $add, CODIGOOPERACAOFIS, DESCROPERACAOFIS from OPERACAOFIS where CODIGOEMPRESA < 10;"
    sql+="insert into SPEDFIS0460 select $add, CODIGOOBS, DESCROBS from SPEDFIS0460 where CODIGOEMPRESA < 10;"
    for m in ENT SAI; do
      sql+="insert into LCTOFIS$m select $add, CODIGOESTAB, CHAVELCTOFIS$m, DATALCTOFIS - $shift, NUMERONF, ESPECIENF, SERIENF, CODIGOPESSOA from LCTOFIS$m where CODIGOEMPRESA < 10;"
      sql+="insert into LCTOFIS${m}IMPOSTO select $add, CHAVELCTOFIS$m, CODIGOCFOP, CODIGOOPERACAOFIS, TIPOIMPOSTO, ALIQIMPOSTO, VALORCONTABIL, BASEIMPOSTO, VALORIMPOSTO from LCTOFIS${m}IMPOSTO where CODIGOEMPRESA < 10;"
      sql+="insert into LCTOFIS${m}COMPL select $add, CODIGOESTAB, CHAVELCTOFIS$m, SEQ, DATALCTOFIS - $shift, CODIGOOPERACAOFIS, BASECALCULOCOMPL, ALIQCOMPL, VALORCOMPL, CODIGOCFOP, ALIQIMPOSTO, CODIGOOBS from LCTOFIS${m}COMPL where CODIGOEMPRESA < 10;"
    done
  done
  sql+="commit;"
  psql_on "$db" -c "$sql" >/dev/null
  psql_on "$db" -c "vacuum analyze" >/dev/null
}

# The provider's statement for the exits of a company, as it binds it (int8, date, date).
provider_exits="select 'B' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFISSAI CHAVELCTOFIS, I.CODIGOCFOP,
  I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO, I.VALORCONTABIL, I.BASEIMPOSTO,
  I.VALORIMPOSTO, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF, D.SERIENF, D.CODIGOPESSOA
from LCTOFISSAI D
join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI
where D.CODIGOEMPRESA = \$1
  and D.DATALCTOFIS between \$2 and \$3
order by D.CHAVELCTOFISSAI, I.CODIGOCFOP nulls first, I.CODIGOOPERACAOFIS nulls first,
  I.TIPOIMPOSTO nulls first, I.ALIQIMPOSTO nulls first, I.VALORCONTABIL nulls first,
  I.BASEIMPOSTO nulls first, I.VALORIMPOSTO nulls first"
# The plug-in's statement for the complementary entries of the exits.
complementary="select cast('B' as varchar(1)) ORIGEM, C.CHAVELCTOFISSAI CHAVELCTOFIS, C.CODIGOESTAB,
  C.SEQ, C.CODIGOOPERACAOFIS, C.BASECALCULOCOMPL, C.ALIQCOMPL, C.VALORCOMPL, C.CODIGOCFOP,
  C.ALIQIMPOSTO, C.CODIGOOBS, S.DESCROBS
from LCTOFISSAICOMPL C join SPEDFIS0460 S on C.CODIGOEMPRESA = S.CODIGOEMPRESA
  and C.CODIGOOBS = S.CODIGOOBS
where C.CODIGOEMPRESA = \$1 and C.DATALCTOFIS between \$2 and \$3"

explain() {
  local db=$1 name=$2 sql=$3 types=$4 args=$5
  echo "-- $name ($args)"
  psql_on "$db" -A -t -c "prepare q($types) as $sql" \
    -c "explain (analyze, costs off, timing off, summary off) execute q($args)"
  echo
}

for layout in common partitioned; do
  db=livros_$layout
  flag=""
  [ "$layout" = partitioned ] && flag=--partitioned
  t=$(seconds build_book "$db" "$flag")
  rows=$(psql_on "$db" -A -t -c "select (select count(*) from LCTOFISENTIMPOSTO) + (select count(*) from LCTOFISSAIIMPOSTO)")
  companies=$(psql_on "$db" -A -t -c "select count(*) from EMPRESA")
  echo "## $layout: $companies companies, $rows tax rows (built in $t s)"
  echo
  explain "$db" "provider, exits, whole half-year" "$provider_exits" "int8, date, date" \
    "1, '2026-01-01', '2026-06-30'"
  explain "$db" "provider, exits, one month" "$provider_exits" "int8, date, date" \
    "1, '2026-03-01', '2026-03-31'"
  explain "$db" "plug-in, complementary exits, one month" "$complementary" "int8, date, date" \
    "1, '2026-03-01', '2026-03-31'"
  explain "$db" "establishments" "select E.CODIGOESTAB, E.APELIDOESTAB, E.NOMEESTAB, E.SIGLAESTADO from ESTAB E where E.CODIGOEMPRESA = \$1" "int8" "1"
  url="postgresql://nrw_admin@/$db?host=$dir&port=$port"
  for period in "01/01/2026 30/06/2026" "01/03/2026 31/03/2026"; do
    set -- $period
    for modelo in 2 1; do
      t=$(seconds "$host" run --db "$url" --company 1 --param pModelo=$modelo \
          --param pDataInicial=$1 --param pDataFinal=$2 --out "$work/r.txt")
      echo "run company 1, $1-$2, pModelo=$modelo: $t s"
    done
  done
  t=$(seconds "$host" run --db "$url" --param pModelo=2 --param pDataInicial=01/01/2021 \
      --param pDataFinal=30/06/2026 --out "$work/all.txt")
  echo "run every company ($companies), five years, pModelo=2: $t s"
  echo
done
