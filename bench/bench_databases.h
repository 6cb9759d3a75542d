// The demo databases the benchmarks share, and the statements the report is measured against:
// the provider's aggregate query and the detailed layout's ordered dump, each as one statement
// over both movements, and the plainest form of the same work, a statement per movement.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "demo/demo_database.h"

namespace nrw::bench {

// A demo database in /tmp in which company 1 holds `company_rows` tax rows (half of the file's),
// written once and kept, so that later runs skip the generation.
inline std::string DatabaseFor(int64_t company_rows) {
  const std::string path = "/tmp/nrw_bench_provider_" + std::to_string(company_rows) + ".sqlite";
  if (!std::filesystem::exists(path)) {
    const std::string partial = path + ".tmp";
    std::filesystem::remove(partial);
    nrw::demo::GerarBancoDemo(partial, {company_rows * 2, 2026});
    std::filesystem::rename(partial, path);
  }
  return path;
}

// The totals of cdsTotal for one company over the whole demo period: the provider's join, with
// only the columns the totals need, and its grouping.
inline std::string AggregateQueryOf(int company) {
  return fmt::format(R"sql(
select ORIGEM, CODIGOOPERACAOFIS, CODIGOESTAB, CODIGOCFOP, sum(VALORCONTABIL), sum(BASEIMPOSTO),
  sum(VALORIMPOSTO)
from (
select 'A' ORIGEM, D.CODIGOESTAB, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.VALORCONTABIL,
  I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISENT D
join LCTOFISENTIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISENT = D.CHAVELCTOFISENT
where D.CODIGOEMPRESA = {0}
  and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
union all
select 'B' ORIGEM, D.CODIGOESTAB, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.VALORCONTABIL,
  I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISSAI D
join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI
where D.CODIGOEMPRESA = {0}
  and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
)
group by ORIGEM, CODIGOOPERACAOFIS, CODIGOESTAB, CODIGOCFOP;
)sql",
                     company);
}

// Every tax row of one company with its document's columns, in the detailed layout's order:
// what the detailed layout prints.
inline std::string OrderedDumpOf(int company) {
  return fmt::format(R"sql(
select * from (
select 'A' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFISENT CHAVE, D.DATALCTOFIS, D.NUMERONF,
  D.ESPECIENF, D.SERIENF, D.CODIGOPESSOA, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO,
  I.ALIQIMPOSTO, I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISENT D join LCTOFISENTIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISENT = D.CHAVELCTOFISENT
where D.CODIGOEMPRESA = {0} and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
union all
select 'B' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFISSAI CHAVE, D.DATALCTOFIS, D.NUMERONF,
  D.ESPECIENF, D.SERIENF, D.CODIGOPESSOA, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO,
  I.ALIQIMPOSTO, I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO
from LCTOFISSAI D join LCTOFISSAIIMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA
  and I.CHAVELCTOFISSAI = D.CHAVELCTOFISSAI
where D.CODIGOEMPRESA = {0} and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'
) order by ORIGEM, CODIGOCFOP, CODIGOOPERACAOFIS, NUMERONF;
)sql",
                     company);
}

// Per movement, its own statement: `columns` of the tax rows joined to their documents of the
// period of one company, then `tail` (a grouping or an order); {m} in both names the movement.
inline std::string PerMovement(int company, std::string_view columns, std::string_view tail) {
  std::string script;
  for (const char* m : {"ENT", "SAI"}) {
    script += fmt::format(
        "\nselect {c}\nfrom LCTOFIS{m} D join LCTOFIS{m}IMPOSTO I on I.CODIGOEMPRESA = "
        "D.CODIGOEMPRESA\n  and I.CHAVELCTOFIS{m} = D.CHAVELCTOFIS{m}\nwhere D.CODIGOEMPRESA = "
        "{e} and D.DATALCTOFIS between '2026-01-01' and '2026-06-30'\n{t};\n",
        fmt::arg("c", fmt::format(fmt::runtime(columns), fmt::arg("m", m))), fmt::arg("m", m),
        fmt::arg("e", company), fmt::arg("t", tail));
  }
  return script;
}

// The plainest SQL that does the summary's work for one company: per movement, the join grouped
// as cdsTotal groups.
inline std::string PlainAggregatesOf(int company) {
  return PerMovement(company,
                     "D.CODIGOESTAB, I.CODIGOOPERACAOFIS, I.CODIGOCFOP, sum(I.VALORCONTABIL),\n"
                     "  sum(I.BASEIMPOSTO), sum(I.VALORIMPOSTO)",
                     "group by D.CODIGOESTAB, I.CODIGOOPERACAOFIS, I.CODIGOCFOP");
}

// The plainest SQL that does the detailed layout's reading for one company: per movement, the
// join dumped in the layout's order.
inline std::string PlainDumpsOf(int company) {
  return PerMovement(
      company,
      "D.CODIGOESTAB, D.CHAVELCTOFIS{m}, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF, D.SERIENF,\n"
      "  D.CODIGOPESSOA, I.CODIGOCFOP, I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO,\n"
      "  I.VALORCONTABIL, I.BASEIMPOSTO, I.VALORIMPOSTO",
      "order by I.CODIGOCFOP, I.CODIGOOPERACAOFIS, D.NUMERONF");
}

// Company 1's, which the single-company benchmarks time.
inline const std::string kAggregateQuery = AggregateQueryOf(1);
inline const std::string kOrderedDump = OrderedDumpOf(1);

}  // namespace nrw::bench
