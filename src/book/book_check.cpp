#include "nrw/book/book_check.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "book/book_dictionary.h"
#include "data/named_params.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/book/tax_row_watch.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"
#include "services/sqlite_index.h"

namespace nrw {
namespace {

using TRow = std::vector<std::string>;
using TValues = std::map<std::string, Variant>;

// ---------------------------------------------------------------------------------------------
// Queries.

std::string CellText(const IStatement& statement, int column) {
  if (statement.ValueClass(column) == TValueClass::vcNull) return "NULL";
  return std::string(statement.ColumnText(column));
}

std::vector<TRow> Rows(IConnection& connection, std::string_view sql, const TValues& values = {}) {
  const auto statement = PrepareNamed(connection, sql, values);
  std::vector<TRow> rows;
  while (statement->Step()) {
    TRow row;
    for (int c = 0; c < statement->ColumnCount(); ++c) row.push_back(CellText(*statement, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A count as the connection gives it: an integer, or a whole number some drivers write as a
// real ("12.0"); NULL (a sum of no rows) is 0.
int64_t CountOf(const std::string& text) {
  if (text == "NULL" || text.empty()) return 0;
  int64_t whole = 0;
  if (TryStrToInt64(text, whole)) return whole;
  char* end = nullptr;
  const double real = std::strtod(text.c_str(), &end);
  if (end != text.c_str() && *end == '\0') return static_cast<int64_t>(real);
  throw EDatabaseError(fmt::format("O banco de dados deu uma contagem ilegível: '{}'", text));
}

int64_t Count(IConnection& connection, std::string_view sql, const TValues& values = {}) {
  const std::vector<TRow> rows = Rows(connection, sql, values);
  return rows.empty() ? 0 : CountOf(rows.front().front());
}

bool IsSQLite(const IConnection& connection) {
  return connection.Dialect() == "sqlite";
}

using TCheck = std::function<std::vector<TBookFinding>(IConnection&)>;

// Runs the checks one beside the other where the connection gives other connections to the same
// data (a read-only file, or a server's read-only connection whose side readers read its
// snapshot: each check reads the whole of a table): the first on it, each other one on a thread
// and a connection of its own; on a file a commit of another program meanwhile fails them
// (EBookChanged). Else one after the other on it. The
// findings come in the checks' order (FindingsEach: each check's apart), and so does the error:
// that of the first check that failed, as one after the other would raise it.
std::vector<std::vector<TBookFinding>> FindingsEach(IConnection& connection,
                                                    const std::vector<TCheck>& checks) {
  std::vector<std::unique_ptr<IConnection>> sides;
  for (size_t i = 1; i < checks.size(); ++i) {
    auto side = connection.OpenSideReader();
    if (side == nullptr) break;
    sides.push_back(std::move(side));
  }
  std::vector<std::vector<TBookFinding>> results(checks.size());
  std::vector<std::exception_ptr> failures(checks.size());
  const auto run = [&checks, &results, &failures](size_t i, IConnection& on) {
    try {
      results[i] = checks[i](on);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  if (sides.size() + 1 != checks.size()) {
    for (size_t i = 0; i < checks.size(); ++i) {
      run(i, connection);
      if (failures[i]) break;
    }
  } else {
    std::vector<std::jthread> threads;
    for (size_t i = 1; i < checks.size(); ++i) {
      threads.emplace_back([&run, &sides, i] { run(i, *sides[i - 1]); });
    }
    if (!checks.empty()) run(0, connection);
  }
  // Each side reader read its own snapshot: the same moment only if nobody committed since the
  // connection's began.
  if (!sides.empty() && !connection.SnapshotIsCurrent()) {
    throw EBookChanged(fmt::format(
        "o banco de dados {} foi alterado por outro programa enquanto era verificado: a "
        "verificação leria dois momentos dele; execute de novo quando ninguém o estiver gravando",
        connection.Target()));
  }
  for (size_t i = 0; i < checks.size(); ++i) {
    if (failures[i]) std::rethrow_exception(failures[i]);
  }
  return results;
}

std::vector<TBookFinding> FindingsOf(IConnection& connection, const std::vector<TCheck>& checks) {
  std::vector<TBookFinding> findings;
  for (std::vector<TBookFinding>& each : FindingsEach(connection, checks)) {
    for (TBookFinding& finding : each) findings.push_back(std::move(finding));
  }
  return findings;
}

// " and <condition>" for the companies of a selection; empty for all of them.
std::string CompanyCondition(std::string_view column, const std::vector<TCodeInterval>& companies) {
  if (companies.empty()) return {};
  return " and " + SelectionCondition(column, companies);
}

std::string Plural(int64_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// ---------------------------------------------------------------------------------------------
// Structure.

std::string_view TypeText(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
      return "texto";
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return "inteiro";
    case TFieldType::ftFloat:
      return "decimal";
    case TFieldType::ftDate:
      return "data";
    case TFieldType::ftDateTime:
      return "data e hora";
    case TFieldType::ftBoolean:
      return "lógico";
    default:
      return "outro tipo";
  }
}

bool IsNumber(TFieldType type) {
  return type == TFieldType::ftSmallint || type == TFieldType::ftInteger ||
         type == TFieldType::ftLargeint || type == TFieldType::ftFloat;
}

// A column without a declared type (an expression of a view) is judged by its values only.
bool Usable(TBookKind kind, TFieldType type, bool sqlite) {
  if (type == TFieldType::ftUnknown) return true;
  switch (kind) {
    case TBookKind::Integer:
    case TBookKind::Decimal:
      return IsNumber(type);
    case TBookKind::Date:
      // SQLite keeps dates as ISO text whatever the declared type says.
      return type == TFieldType::ftDate || (sqlite && type == TFieldType::ftString);
    case TBookKind::Text:
      break;
  }
  return true;
}

// Upper-case column name -> declared kind.
std::map<std::string, TFieldType> DeclaredColumns(IConnection& connection, std::string_view table) {
  const auto statement = connection.Prepare(fmt::format("select * from {} limit 0", table));
  statement->Step();
  std::map<std::string, TFieldType> columns;
  for (int c = 0; c < statement->ColumnCount(); ++c) {
    columns[UpperCase(statement->ColumnName(c))] = statement->DeclaredType(c);
  }
  return columns;
}

void CheckTable(IConnection& connection, const TBookTable& table, TBookStructure& result) {
  const std::map<std::string, TFieldType> declared = DeclaredColumns(connection, table.Name);
  std::vector<std::string_view> missing;
  for (const TBookColumn& column : table.Columns) {
    ++result.Columns;
    const auto found = declared.find(std::string(column.Name));
    if (found == declared.end()) {
      missing.push_back(column.Name);
      continue;
    }
    if (!Usable(column.Kind, found->second, IsSQLite(connection))) {
      result.Findings.push_back(
          {fmt::format("{}.{}", table.Name, column.Name),
           fmt::format("declarada como {}, mas o relatório lê {}{}", TypeText(found->second),
                       BookKindText(column.Kind),
                       column.Kind == TBookKind::Date ? " (declare-a DATE)" : ""),
           {}});
    }
  }
  if (missing.size() == 1) {
    result.Findings.push_back(
        {std::string(table.Name), fmt::format("falta a coluna {}", missing.front()), {}});
  } else if (!missing.empty()) {
    result.Findings.push_back({std::string(table.Name),
                               fmt::format("faltam as colunas {}", fmt::join(missing, ", ")),
                               {}});
  }
}

// ---------------------------------------------------------------------------------------------
// Data.

struct TMovementTables {
  std::string_view Documents;  // LCTOFISENT
  std::string_view Taxes;      // LCTOFISENTIMPOSTO
  std::string_view Entries;    // LCTOFISENTCOMPL
  std::string_view Key;        // CHAVELCTOFISENT
};

constexpr TMovementTables kMovements[] = {
    {"LCTOFISENT", "LCTOFISENTIMPOSTO", "LCTOFISENTCOMPL", "CHAVELCTOFISENT"},
    {"LCTOFISSAI", "LCTOFISSAIIMPOSTO", "LCTOFISSAICOMPL", "CHAVELCTOFISSAI"},
};

constexpr std::string_view kIsoDate = "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'";
constexpr std::string_view kIsoDateAndMore = "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]?*'";
constexpr std::string_view kDayFirst = "'[0-9][0-9]/[0-9][0-9]/[0-9][0-9][0-9][0-9]'";

// The ways a date can be stored that the report's period does not read as meant.
struct TDateForm {
  std::string Condition;  // on D (the date column), in SQLite
  std::string_view One;   // the problem of one date, and of several
  std::string_view Many;
  bool ForRun;           // a run refuses it, when it lies within the period
  std::string InPeriod;  // that it lies within :ini..:fim; empty: it cannot be told
};

std::vector<TDateForm> DateForms() {
  static const std::string with_time = fmt::format("D glob {}", kIsoDateAndMore);
  static const std::string day_first = fmt::format("D glob {}", kDayFirst);
  static const std::string other = fmt::format("not (D glob {} or D glob {} or D glob {})",
                                               kIsoDate, kIsoDateAndMore, kDayFirst);
  // date() alone takes any day up to 31; with a modifier it carries over ("2026-02-30" gives
  // "2026-03-02"), so a date that does not exist differs from its own normal form.
  static const std::string nonexistent =
      fmt::format("D glob {} and coalesce(date(D, '+0 days'), '') <> D", kIsoDate);
  return {
      {with_time, "data com hora (fica fora do período que termina nesse dia)",
       "datas com hora (ficam fora do período que termina nesse dia)", true,
       "substr(D, 1, 10) between :ini and :fim"},
      {day_first, "data gravada como texto dd/mm/aaaa (fica fora do período)",
       "datas gravadas como texto dd/mm/aaaa (ficam fora do período)", true,
       "substr(D, 7, 4) || '-' || substr(D, 4, 2) || '-' || substr(D, 1, 2) between :ini and :fim"},
      {other, "data numa forma que não é data (o relatório não a reconhece)",
       "datas numa forma que não é data (o relatório não as reconhece)", true, ""},
      {nonexistent, "data que não existe no calendário", "datas que não existem no calendário",
       false, ""},
  };
}

// Documents or complementary entries: their table, key and date column.
struct TDated {
  std::string_view Table;
  std::string_view Key;
  bool Entries;  // complementary entries: SEQ is part of the key
};

std::vector<TDated> DatedTables() {
  std::vector<TDated> tables;
  for (const TMovementTables& m : kMovements) {
    tables.push_back({m.Documents, m.Key, false});
    tables.push_back({m.Entries, m.Key, true});
  }
  return tables;
}

std::string DatedExample(const TDated& table, const TRow& row) {
  if (table.Entries) {
    return fmt::format("empresa {}, chave {}, seq {}: '{}'", row[0], row[1], row[2], row[3]);
  }
  return fmt::format("empresa {}, chave {}: '{}'", row[0], row[1], row[3]);
}

// Past this many distinct dates a table's dates are read row by row instead (AllIsoDates).
constexpr int kDistinctDatesVisited = 8192;

// Whether every date of the table within the scope (a condition on CODIGOEMPRESA with no
// parameters) is "aaaa-mm-dd" text, decided without reading every row where the file has an
// index of company and date: a sound book holds few distinct dates a company (its days), and
// the index gives them one after the other, each a search, in SQLite's order (numbers before
// texts, so a date stored as a number comes first). The first date of another form answers no.
// Nullopt: no such index, a company code that is no integer, or too many distinct dates.
std::optional<bool> AllIsoDatesByIndex(IConnection& connection, const TDated& table,
                                       const std::string& scope) {
  const std::string index =
      SQLiteIndexLeading(connection, table.Table, {"CODIGOEMPRESA", "DATALCTOFIS"});
  if (index.empty()) return std::nullopt;
  const auto company = connection.Prepare(fmt::format(
      "select CODIGOEMPRESA, typeof(CODIGOEMPRESA) = 'integer', (1{s}) from {t} indexed by {i} "
      "where CODIGOEMPRESA > {p} order by CODIGOEMPRESA limit 1",
      fmt::arg("s", scope), fmt::arg("t", table.Table), fmt::arg("i", index),
      fmt::arg("p", connection.Placeholder(1))));
  const auto first = connection.Prepare(fmt::format(
      "select DATALCTOFIS glob {iso}, DATALCTOFIS from {t} indexed by {i} where CODIGOEMPRESA = "
      "{p} and DATALCTOFIS is not null order by DATALCTOFIS limit 1",
      fmt::arg("iso", kIsoDate), fmt::arg("t", table.Table), fmt::arg("i", index),
      fmt::arg("p", connection.Placeholder(1))));
  const auto next = connection.Prepare(fmt::format(
      "select DATALCTOFIS glob {iso}, DATALCTOFIS from {t} indexed by {i} where CODIGOEMPRESA = "
      "{p1} and DATALCTOFIS > {p2} order by DATALCTOFIS limit 1",
      fmt::arg("iso", kIsoDate), fmt::arg("t", table.Table), fmt::arg("i", index),
      fmt::arg("p1", connection.Placeholder(1)), fmt::arg("p2", connection.Placeholder(2))));
  int visited = 0;
  std::string seen;  // bound to `next` while it steps
  company->BindInt64(0, std::numeric_limits<int64_t>::min());
  while (company->Step()) {
    if (company->ColumnInt64(1) == 0) return std::nullopt;
    const int64_t code = company->ColumnInt64(0);
    if (company->ColumnInt64(2) != 0) {
      // After the first date, an ISO text, every other one sorts as text too.
      IStatement* date = first.get();
      date->Reset();
      date->BindInt64(0, code);
      while (date->Step()) {
        if (date->ColumnInt64(0) == 0) return false;
        if (++visited > kDistinctDatesVisited) return std::nullopt;
        seen = std::string(date->ColumnText(1));
        date = next.get();
        date->Reset();
        date->BindInt64(0, code);
        date->BindText(1, seen);
      }
    }
    company->Reset();
    company->BindInt64(0, code);
  }
  return true;
}

bool AllIsoDates(IConnection& connection, const TDated& table, const std::string& scope,
                 const TValues& values) {
  if (const std::optional<bool> by_index = AllIsoDatesByIndex(connection, table, scope)) {
    return *by_index;
  }
  return Count(connection,
               fmt::format("select count(*) from {} where DATALCTOFIS is not null{} "
                           "and not (DATALCTOFIS glob {})",
                           table.Table, scope, kIsoDate),
               values) == 0;
}

// The dates of one table a run or the check refuses.
std::vector<TBookFinding> TableDateFindings(IConnection& connection, const TDated& table,
                                            const std::string& scope, const TValues& values,
                                            bool in_period) {
  std::vector<TBookFinding> findings;
  // A sound table (dates all "aaaa-mm-dd"), the common case, needs nothing more before a run.
  const bool all_iso = AllIsoDates(connection, table, scope, values);
  for (const TDateForm& form : DateForms()) {
    if (in_period && !form.ForRun) continue;
    if (all_iso && form.ForRun) continue;
    std::string condition = form.Condition;
    if (in_period && !form.InPeriod.empty()) {
      condition = fmt::format("({}) and ({})", condition, form.InPeriod);
    }
    const std::string from = fmt::format(
        "from (select CODIGOEMPRESA, {k}, {s} SEQ, DATALCTOFIS D from {t} where DATALCTOFIS "
        "is not null{scope}) X where {c}",
        fmt::arg("k", table.Key), fmt::arg("s", table.Entries ? "SEQ" : "0"),
        fmt::arg("t", table.Table), fmt::arg("scope", scope), fmt::arg("c", condition));
    const int64_t count = Count(connection, "select count(*) " + from, values);
    if (count == 0) continue;
    TBookFinding finding{
        fmt::format("{}.DATALCTOFIS", table.Table), Plural(count, form.One, form.Many), {}};
    for (const TRow& row : Rows(connection,
                                fmt::format("select CODIGOEMPRESA, {}, SEQ, D {} limit {}",
                                            table.Key, from, kBookExamples),
                                values)) {
      finding.Examples.push_back(DatedExample(table, row));
    }
    findings.push_back(std::move(finding));
  }
  return findings;
}

std::vector<TBookFinding> DateFindings(IConnection& connection, const std::string& scope,
                                       const TValues& values, bool in_period) {
  std::vector<TCheck> checks;
  for (const TDated& table : DatedTables()) {
    checks.push_back([table, &scope, &values, in_period](IConnection& reader) {
      return TableDateFindings(reader, table, scope, values, in_period);
    });
  }
  return FindingsOf(connection, checks);
}

void NullKeyFindings(IConnection& connection, std::vector<TBookFinding>& findings) {
  for (const TBookTable& table : BookTables()) {
    if (table.Optional && !connection.TableExists(table.Name)) continue;
    for (const TBookColumn& column : table.Columns) {
      if (!column.Key) continue;
      const int64_t count =
          Count(connection,
                fmt::format("select count(*) from {} where {} is null", table.Name, column.Name));
      if (count == 0) continue;
      findings.push_back({fmt::format("{}.{}", table.Name, column.Name),
                          fmt::format("{} com a coluna vazia (NULL), que faz parte da chave",
                                      Plural(count, "linha", "linhas")),
                          {}});
    }
  }
}

// Singular and plural of a noun phrase.
struct TWords {
  std::string One;
  std::string Many;
  std::string Of(int64_t count) const { return Plural(count, One, Many); }
};

// A finding of codes referenced but not registered, from a query that gives one row per code:
// its text (C) and the number of rows that use it (N).
struct TCodeCheck {
  std::string Subject;
  std::string Grouped;  // the query
  TWords Codes;         // "estabelecimento que não está em ESTAB"
  TWords Rows;          // "linha"
  std::string_view Effect;
};

void CodeFinding(IConnection& connection, const TCodeCheck& check,
                 std::vector<TBookFinding>& findings) {
  const int64_t codes =
      Count(connection, fmt::format("select count(*) from ({}) G", check.Grouped));
  if (codes == 0) return;
  const int64_t rows =
      Count(connection, fmt::format("select coalesce(sum(N), 0) from ({}) G", check.Grouped));
  TBookFinding finding{
      check.Subject,
      fmt::format("{} ({}): {}", check.Codes.Of(codes), check.Rows.Of(rows), check.Effect),
      {}};
  for (const TRow& row : Rows(connection, fmt::format("select C, N from ({}) G order by N desc, C "
                                                      "limit {}",
                                                      check.Grouped, kBookExamples))) {
    finding.Examples.push_back(fmt::format("{} ({})", row[0], check.Rows.Of(CountOf(row[1]))));
  }
  findings.push_back(std::move(finding));
}

const TWords kLines{"linha", "linhas"};

void RegistryFindings(IConnection& connection, std::vector<TBookFinding>& findings) {
  for (const TMovementTables& m : kMovements) {
    CodeFinding(connection,
                {std::string(m.Documents),
                 fmt::format("select 'empresa ' || D.CODIGOEMPRESA C, count(*) N from {} D where "
                             "not exists (select 1 from EMPRESA E where E.CODIGOEMPRESA = "
                             "D.CODIGOEMPRESA) group by D.CODIGOEMPRESA",
                             m.Documents),
                 {"empresa que não está em EMPRESA", "empresas que não estão em EMPRESA"},
                 {"documento", "documentos"},
                 "nunca são impressos (o relatório imprime as empresas de EMPRESA)"},
                findings);
    for (const std::string_view table : {m.Documents, m.Entries}) {
      CodeFinding(
          connection,
          {std::string(table),
           fmt::format("select 'empresa ' || D.CODIGOEMPRESA || ', estabelecimento ' || "
                       "D.CODIGOESTAB C, count(*) N from {} D where not exists (select 1 "
                       "from ESTAB E where E.CODIGOEMPRESA = D.CODIGOEMPRESA and "
                       "E.CODIGOESTAB = D.CODIGOESTAB) group by D.CODIGOEMPRESA, "
                       "D.CODIGOESTAB",
                       table),
           {"estabelecimento que não está em ESTAB", "estabelecimentos que não estão em ESTAB"},
           kLines,
           "o relatório mostra só o código, sem nome nem apelido"},
          findings);
    }
    for (const std::string_view table : {m.Taxes, m.Entries}) {
      CodeFinding(
          connection,
          {std::string(table),
           fmt::format("select 'empresa ' || D.CODIGOEMPRESA || ', operação ' || "
                       "D.CODIGOOPERACAOFIS C, count(*) N from {} D where "
                       "D.CODIGOOPERACAOFIS is not null and not exists (select 1 from "
                       "OPERACAOFIS O where O.CODIGOEMPRESA = D.CODIGOEMPRESA and "
                       "O.CODIGOOPERACAOFIS = D.CODIGOOPERACAOFIS) group by "
                       "D.CODIGOEMPRESA, D.CODIGOOPERACAOFIS",
                       table),
           {"operação que não está em OPERACAOFIS", "operações que não estão em OPERACAOFIS"},
           kLines,
           "a quebra por operação mostra só o código, sem descrição"},
          findings);
    }
    // A completed base code ("5102000") is described by its base code.
    CodeFinding(connection,
                {std::string(m.Taxes),
                 fmt::format("select 'CFOP ' || I.CODIGOCFOP C, count(*) N from {} I where "
                             "I.CODIGOCFOP is not null and not exists (select 1 from CFOP C where "
                             "C.CODIGOCFOP = I.CODIGOCFOP or (I.CODIGOCFOP >= 1000000 and "
                             "I.CODIGOCFOP % 1000 = 0 and C.CODIGOCFOP = I.CODIGOCFOP / 1000)) "
                             "group by I.CODIGOCFOP",
                             m.Taxes),
                 {"CFOP que não está na tabela CFOP", "CFOPs que não estão na tabela CFOP"},
                 {"linha de imposto", "linhas de imposto"},
                 "o relatório mostra só o código, sem descrição"},
                findings);
  }
}

// Tax rows whose kind the book's IMPOSTO table does not list can be printed only with every kind
// chosen at once. A book without the table names its kinds by code: nothing to find.
void TaxKindFindings(IConnection& connection, std::vector<TBookFinding>& findings) {
  if (!connection.TableExists(kTaxKindTable)) return;
  for (const TMovementTables& m : kMovements) {
    CodeFinding(
        connection,
        {std::string(m.Taxes),
         fmt::format("select 'tipo ' || coalesce(cast(I.TIPOIMPOSTO as varchar(20)), "
                     "'vazio (NULL)') C, count(*) N from {} I where I.TIPOIMPOSTO is "
                     "null or not exists (select 1 from IMPOSTO T where T.TIPOIMPOSTO = "
                     "I.TIPOIMPOSTO) group by I.TIPOIMPOSTO",
                     m.Taxes),
         {"tipo de imposto que não está em IMPOSTO", "tipos de imposto que não estão em IMPOSTO"},
         {"linha de imposto", "linhas de imposto"},
         "o diálogo não oferece esse tipo: essas linhas só saem com \"Todos os "
         "impostos\""},
        findings);
  }
}

// Codes the report cannot print: a run, the page and this check apply the one rule of
// IsPrintableCompanyCode.
void CompanyCodeFindings(IConnection& connection, std::vector<TBookFinding>& findings) {
  const std::string bad =
      fmt::format("from EMPRESA where CODIGOEMPRESA < 0 or CODIGOEMPRESA > {}", kMaxCompanyCode);
  const int64_t count = Count(connection, "select count(*) " + bad);
  if (count == 0) return;
  std::vector<std::string> codes;
  for (const TRow& row : Rows(connection, fmt::format("select CODIGOEMPRESA {} order by "
                                                      "CODIGOEMPRESA limit {}",
                                                      bad, kBookExamples))) {
    codes.push_back(row[0]);
  }
  if (count > static_cast<int64_t>(codes.size())) codes.push_back("...");
  findings.push_back(
      {"EMPRESA",
       fmt::format("{} fora de 0 a {}: {}; nem nrwhost run nem a página imprimem este banco até "
                   "que mude (uma seleção de empresas não tem sinal e o relatório lê o código "
                   "como inteiro de 32 bits)",
                   count == 1 ? "1 código de empresa" : fmt::format("{} códigos de empresa", count),
                   kMaxCompanyCode, fmt::join(codes, ", ")),
       {}});
}

void UnprintedFindings(IConnection& connection, std::vector<TBookFinding>& findings) {
  for (const TMovementTables& m : kMovements) {
    for (const std::string_view table : {m.Taxes, m.Entries}) {
      CodeFinding(
          connection,
          {std::string(table),
           fmt::format("select 'empresa ' || X.CODIGOEMPRESA || ', chave ' || X.{k} C, "
                       "count(*) N from {t} X where not exists (select 1 from {d} D where "
                       "D.CODIGOEMPRESA = X.CODIGOEMPRESA and D.{k} = X.{k}) group by "
                       "X.CODIGOEMPRESA, X.{k}",
                       fmt::arg("k", m.Key), fmt::arg("t", table), fmt::arg("d", m.Documents)),
           {fmt::format("documento que falta em {}", m.Documents),
            fmt::format("documentos que faltam em {}", m.Documents)},
           kLines,
           "essas linhas nunca são impressas"},
          findings);
    }
  }
}

// Complementary entries joined to SPEDFIS0460 by company and observation code print; the others
// do not.
std::string UnprintedEntries(const TMovementTables& m, const std::string& scope) {
  return fmt::format(
      "from {t} C where (C.CODIGOOBS is null or not exists (select 1 from SPEDFIS0460 S where "
      "S.CODIGOEMPRESA = C.CODIGOEMPRESA and S.CODIGOOBS = C.CODIGOOBS)){scope}",
      fmt::arg("t", m.Entries), fmt::arg("scope", scope));
}

// The complementary entries of one movement that are not printed.
std::vector<TBookFinding> MovementEntryFindings(IConnection& connection, const TMovementTables& m,
                                                const std::string& scope, const TValues& values) {
  std::vector<TBookFinding> findings;
  const std::string from = UnprintedEntries(m, scope);
  const int64_t count = Count(connection, "select count(*) " + from, values);
  if (count == 0) return findings;
  TBookFinding finding{
      std::string(m.Entries),
      Plural(count,
             "lançamento complementar sem código de observação cadastrado em SPEDFIS0460 (não "
             "é impresso)",
             "lançamentos complementares sem código de observação cadastrado em SPEDFIS0460 "
             "(não são impressos)"),
      {}};
  for (const TRow& row :
       Rows(connection,
            fmt::format("select C.CODIGOEMPRESA, C.{}, C.SEQ, C.CODIGOOBS {} limit {}", m.Key, from,
                        kBookExamples),
            values)) {
    finding.Examples.push_back(
        fmt::format("empresa {}, chave {}, seq {}, CODIGOOBS {}", row[0], row[1], row[2], row[3]));
  }
  findings.push_back(std::move(finding));
  return findings;
}

std::vector<TBookFinding> EntryFindings(IConnection& connection, const std::string& scope,
                                        const TValues& values) {
  std::vector<TCheck> checks;
  for (const TMovementTables& m : kMovements) {
    checks.push_back([&m, &scope, &values](IConnection& reader) {
      return MovementEntryFindings(reader, m, scope, values);
    });
  }
  return FindingsOf(connection, checks);
}

// The values a tax row or complementary entry must hold for the report to print it as meant.
struct TValueRule {
  std::string_view Column;
  std::string Condition;  // true for a bad value of {c} (the column), in SQL: a format pattern
  std::string_view One;
  std::string_view Many;
  bool WarnOnly = false;
  // What an example shows of its row R, in SQL; empty: the column's value.
  std::string_view Shown = {};
};

// `null_cfop`: a tax row without CFOP is one too (the whole book's check has it among the NULL
// keys already).
std::vector<TValueRule> ValueRules(bool entries, bool null_cfop) {
  // A tax row is totalled by its CFOP and cannot go without one; a complementary entry may.
  const std::string bad_cfop = fmt::format(
      "{} not ({{c}} between {} and {} or {{c}} between {} and {})",
      entries || !null_cfop ? "{c} is not null and" : "{c} is null or", kCfopCodeRanges[0].First,
      kCfopCodeRanges[0].Last, kCfopCodeRanges[1].First, kCfopCodeRanges[1].Last);
  // Beyond this an amount has no exact cents in a double: an infinite or absurd value (a
  // unit error of the export, 1e300) would print as a total nobody can use.
  const std::string bad_amount =
      fmt::format("{{c}} is not null and abs({{c}}) >= {:.0f}", kBookMaxAmount);
  std::vector<TValueRule> rules = {{"CODIGOCFOP", bad_cfop,
                                    "CFOP vazio ou que não tem 4 nem 7 dígitos",
                                    "CFOPs vazios ou que não têm 4 nem 7 dígitos"}};
  const std::vector<std::string_view> amounts =
      entries ? std::vector<std::string_view>{"BASECALCULOCOMPL", "ALIQCOMPL", "VALORCOMPL",
                                              "ALIQIMPOSTO"}
              : std::vector<std::string_view>{"VALORCONTABIL", "BASEIMPOSTO", "VALORIMPOSTO",
                                              "ALIQIMPOSTO"};
  for (const std::string_view column : amounts) {
    rules.push_back({column, bad_amount, "valor infinito ou acima de 10 trilhões",
                     "valores infinitos ou acima de 10 trilhões"});
  }
  // The report groups tax rows by operation: those without any are printed and counted, under
  // the break by operation as a group of their own. The book stays printable.
  if (!entries) {
    rules.push_back({"CODIGOOPERACAOFIS", "{c} is null",
                     "linha de imposto sem operação (vazia, NULL): a quebra por operação a "
                     "mostra sob \"Operação não informada\"",
                     "linhas de imposto sem operação (vazia, NULL): a quebra por operação as "
                     "mostra sob \"Operação não informada\"",
                     true, "'CFOP ' || coalesce(cast(R.CODIGOCFOP as varchar(20)), 'vazio')"});
  }
  return rules;
}

std::string BadValue(const TValueRule& rule, std::string_view column) {
  return fmt::format(fmt::runtime(rule.Condition), fmt::arg("c", column));
}

// The first rows of `rows` (the tax rows R of documents D, or the complementary entries D) that
// break the rule, by company, key and the value shown.
std::vector<std::string> ValueExamples(IConnection& connection, const TMovementTables& m,
                                       bool entries, const TValueRule& rule,
                                       const std::string& rows, const TValues& values) {
  const std::string_view row = entries ? "D" : "R";
  const std::string shown =
      rule.Shown.empty() ? fmt::format("{}.{}", row, rule.Column) : std::string(rule.Shown);
  const std::string sql = fmt::format(
      "select E, K, S from (select {r}.CODIGOEMPRESA E, {r}.{k} K, {r}.{c} C, {s} S from "
      "{rows}) X where {w} order by E, K, S nulls first limit {n}",
      fmt::arg("r", row), fmt::arg("k", m.Key), fmt::arg("c", rule.Column), fmt::arg("s", shown),
      fmt::arg("rows", rows), fmt::arg("w", BadValue(rule, "C")), fmt::arg("n", kBookExamples));
  std::vector<std::string> examples;
  for (const TRow& example : Rows(connection, sql, values)) {
    examples.push_back(fmt::format("empresa {}, chave {}: {}", example[0], example[1], example[2]));
  }
  return examples;
}

// The tax rows of one movement with their documents D, those of the documents in `scope` (on D)
// and, for one kind, of that kind (:tipo).
std::string TaxRowsWithDocuments(const TMovementTables& m, const std::string& document_scope,
                                 int64_t tax_kind) {
  return fmt::format(
      "{t} R join {d} D on D.CODIGOEMPRESA = R.CODIGOEMPRESA and D.{k} = R.{k} where 1 = "
      "1{s}{tipo}",
      fmt::arg("t", m.Taxes), fmt::arg("d", m.Documents), fmt::arg("k", m.Key),
      fmt::arg("s", document_scope),
      fmt::arg("tipo", tax_kind != kEveryTaxKind ? " and R.TIPOIMPOSTO = :tipo" : ""));
}

// The tax rows (or the complementary entries) of one movement, of the documents in `scope` (on
// D, the document), whose CFOP or amounts the report cannot print. One pass over the table counts
// the bad values of every rule; the examples are read only for a rule that has some.
std::vector<TBookFinding> TableValueFindings(IConnection& connection, const TMovementTables& m,
                                             bool entries, const std::string& document_scope,
                                             const TValues& values, bool null_cfop,
                                             int64_t tax_kind) {
  const std::string_view table = entries ? m.Entries : m.Taxes;
  // A run of one tax kind reads only that kind's tax rows.
  const std::string scope = !entries && tax_kind != kEveryTaxKind
                                ? document_scope + " and R.TIPOIMPOSTO = :tipo"
                                : document_scope;
  // A complementary entry has its own company and date, which the scope reads as D's.
  const std::string_view row = entries ? "D" : "R";
  const std::string rows = entries ? fmt::format("{} D where 1 = 1{}", table, scope)
                                   : TaxRowsWithDocuments(m, document_scope, tax_kind);
  // A period without documents (or entries) of the companies the run prints has nothing to
  // check: a probe of the date index per company (a run prints the companies of EMPRESA) spares
  // the scan of every tax row below, which no period narrows.
  const std::string probe = fmt::format(
      "select 1 from EMPRESA E where exists (select 1 from {} D where D.CODIGOEMPRESA = "
      "E.CODIGOEMPRESA{}) limit 1",
      entries ? table : m.Documents, document_scope);
  if (Rows(connection, probe, values).empty()) return {};
  const std::vector<TValueRule> rules = ValueRules(entries, null_cfop);
  std::vector<std::string> bad;
  std::vector<std::string> sums;
  for (const TValueRule& rule : rules) {
    bad.push_back(fmt::format("({})", BadValue(rule, fmt::format("{}.{}", row, rule.Column))));
    sums.push_back(fmt::format("sum(case when {} then 1 else 0 end)", bad.back()));
  }
  // The same rows as `rows`, those with a bad value first: the cross join makes SQLite read the
  // tax rows first and look up only the documents of the few that have one (a book is clean as
  // a rule), instead of every tax row of every document of the period.
  const std::string counted =
      entries ? fmt::format("{} D where ({}){}", table, fmt::join(bad, " or "), scope)
              : fmt::format(
                    "{t} R cross join {d} D where D.CODIGOEMPRESA = R.CODIGOEMPRESA and D.{k} = "
                    "R.{k} and ({b}){s}",
                    fmt::arg("t", table), fmt::arg("d", m.Documents), fmt::arg("k", m.Key),
                    fmt::arg("b", fmt::join(bad, " or ")), fmt::arg("s", scope));
  const std::vector<TRow> counts =
      Rows(connection, fmt::format("select {} from {}", fmt::join(sums, ", "), counted), values);
  std::vector<TBookFinding> findings;
  for (size_t i = 0; i < rules.size(); ++i) {
    const TValueRule& rule = rules[i];
    const int64_t count = counts.empty() ? 0 : CountOf(counts.front().at(i));
    if (count == 0) continue;
    TBookFinding finding{fmt::format("{}.{}", table, rule.Column),
                         Plural(count, rule.One, rule.Many),
                         {},
                         rule.WarnOnly};
    finding.Examples = ValueExamples(connection, m, entries, rule, rows, values);
    findings.push_back(std::move(finding));
  }
  return findings;
}

// The tables' checks side by side where the connection allows it, their findings in the order
// of the movements and, in each, the tax rows before the complementary entries.
std::vector<TBookFinding> ValueFindings(IConnection& connection, const std::string& scope,
                                        const TValues& values, bool null_cfop,
                                        int64_t tax_kind = kEveryTaxKind) {
  std::vector<TCheck> checks;
  for (const TMovementTables& m : kMovements) {
    for (const bool entries : {false, true}) {
      checks.push_back([&m, entries, &scope, &values, null_cfop, tax_kind](IConnection& reader) {
        return TableValueFindings(reader, m, entries, scope, values, null_cfop, tax_kind);
      });
    }
  }
  return FindingsOf(connection, checks);
}

// One value check per movement, of its tax rows or of its complementary entries, side by side
// where the connection allows it.
TMovementFindings MovementValueFindings(IConnection& connection, const std::string& scope,
                                        const TValues& values, bool entries, int64_t tax_kind) {
  std::vector<TCheck> checks;
  for (const TMovementTables& m : kMovements) {
    checks.push_back([&m, entries, &scope, &values, tax_kind](IConnection& reader) {
      return TableValueFindings(reader, m, entries, scope, values, true, tax_kind);
    });
  }
  std::vector<std::vector<TBookFinding>> each = FindingsEach(connection, checks);
  return {std::move(each.at(0)), std::move(each.at(1))};
}

TValues PeriodValues(TDateTime first, TDateTime last) {
  return {{"ini", Variant(DateToISO(DateOf(first)))}, {"fim", Variant(DateToISO(DateOf(last)))}};
}

// The documents (D) of these companies and the period, and the values that condition binds with
// the tax kind (if one) for the tax rows.
std::string PeriodDocuments(const std::vector<TCodeInterval>& companies) {
  return CompanyCondition("D.CODIGOEMPRESA", companies) +
         " and D.DATALCTOFIS between :ini and :fim";
}

TValues PeriodKindValues(TDateTime first, TDateTime last, int64_t tax_kind) {
  TValues values = PeriodValues(first, last);
  if (tax_kind != kEveryTaxKind) values["tipo"] = Variant(tax_kind);
  return values;
}

}  // namespace

std::string TBookFinding::Text() const {
  std::string text = fmt::format("{}: {}", Subject, Problem);
  if (!Examples.empty()) text += fmt::format("; por exemplo {}", fmt::join(Examples, "; "));
  return text;
}

TBookStructure CheckBookStructure(IConnection& connection) {
  TBookStructure result;
  int present = 0;
  for (const TBookTable& table : BookTables()) {
    if (table.Optional && !connection.TableExists(table.Name)) continue;
    ++result.Tables;
    if (!connection.TableExists(table.Name)) {
      result.Findings.push_back({std::string(table.Name), "falta a tabela", {}});
      result.Columns += static_cast<int>(table.Columns.size());
      continue;
    }
    ++present;
    CheckTable(connection, table, result);
  }
  result.Empty = present == 0;
  return result;
}

std::vector<TBookFinding> CheckBookData(IConnection& connection) {
  std::vector<TBookFinding> findings;
  if (Count(connection, "select count(*) from EMPRESA") == 0) {
    findings.push_back(
        {"EMPRESA", "nenhuma empresa cadastrada: o relatório não tem o que imprimir", {}});
  }
  if (IsSQLite(connection)) {
    for (TBookFinding& finding : DateFindings(connection, "", {}, false)) {
      findings.push_back(std::move(finding));
    }
  }
  NullKeyFindings(connection, findings);
  CompanyCodeFindings(connection, findings);
  RegistryFindings(connection, findings);
  TaxKindFindings(connection, findings);
  UnprintedFindings(connection, findings);
  for (TBookFinding& finding : EntryFindings(connection, "", {})) {
    findings.push_back(std::move(finding));
  }
  for (TBookFinding& finding : ValueFindings(connection, "", {}, false)) {
    findings.push_back(std::move(finding));
  }
  return findings;
}

std::vector<TBookFinding> CheckPeriodDates(IConnection& connection,
                                           const std::vector<TCodeInterval>& companies,
                                           TDateTime first, TDateTime last) {
  if (!IsSQLite(connection)) return {};
  return DateFindings(connection, CompanyCondition("CODIGOEMPRESA", companies),
                      PeriodValues(first, last), true);
}

std::vector<TBookFinding> CheckPeriodValues(IConnection& connection,
                                            const std::vector<TCodeInterval>& companies,
                                            TDateTime first, TDateTime last, int64_t tax_kind) {
  return ValueFindings(connection, PeriodDocuments(companies),
                       PeriodKindValues(first, last, tax_kind), true, tax_kind);
}

TMovementFindings CheckPeriodEntryValues(IConnection& connection,
                                         const std::vector<TCodeInterval>& companies,
                                         TDateTime first, TDateTime last) {
  return MovementValueFindings(connection, PeriodDocuments(companies), PeriodValues(first, last),
                               true, kEveryTaxKind);
}

TMovementFindings CheckPeriodTaxRowValues(IConnection& connection,
                                          const std::vector<TCodeInterval>& companies,
                                          TDateTime first, TDateTime last, int64_t tax_kind) {
  return MovementValueFindings(connection, PeriodDocuments(companies),
                               PeriodKindValues(first, last, tax_kind), false, tax_kind);
}

TMovementFindings TaxRowValueFindings(const TTaxRowWatch& watch, IConnection& connection,
                                      const std::vector<TCodeInterval>& companies, TDateTime first,
                                      TDateTime last, int64_t tax_kind) {
  const std::vector<TValueRule> rules = ValueRules(false, true);
  TMovementFindings findings;
  for (size_t movement = 0; movement < findings.size(); ++movement) {
    const TMovementTables& m = kMovements[movement];
    const TTaxRowTally tally = watch.Tally(static_cast<int>(movement));
    for (size_t i = 0; i < kTaxRowRules; ++i) {
      if (tally.Counts[i] == 0) continue;
      const TValueRule& rule = rules.at(i);
      // The examples as the check in SQL reads them, from the first documents the read found.
      TValues values = PeriodKindValues(first, last, tax_kind);
      std::vector<std::string> documents;
      for (const TTaxRowExample& example : tally.Examples[i]) {
        const std::string e = fmt::format("e{}", documents.size());
        const std::string k = fmt::format("k{}", documents.size());
        values[e] = Variant(example.Company);
        values[k] = Variant(example.Key);
        documents.push_back(fmt::format("(D.CODIGOEMPRESA = :{} and D.{} = :{})", e, m.Key, k));
      }
      const std::string scope =
          fmt::format("{} and ({})", PeriodDocuments(companies), fmt::join(documents, " or "));
      findings[movement].push_back({fmt::format("{}.{}", m.Taxes, rule.Column),
                                    Plural(tally.Counts[i], rule.One, rule.Many),
                                    ValueExamples(connection, m, false, rule,
                                                  TaxRowsWithDocuments(m, scope, tax_kind), values),
                                    rule.WarnOnly});
    }
  }
  return findings;
}

std::vector<TBookFinding> JoinPeriodValues(TMovementFindings tax_rows, TMovementFindings entries) {
  std::vector<TBookFinding> findings;
  for (size_t movement = 0; movement < tax_rows.size(); ++movement) {
    for (TMovementFindings* part : {&tax_rows, &entries}) {
      for (TBookFinding& finding : (*part)[movement]) findings.push_back(std::move(finding));
    }
  }
  return findings;
}

std::vector<TBookFinding> CheckUnprintedComplementary(IConnection& connection,
                                                      const std::vector<TCodeInterval>& companies,
                                                      TDateTime first, TDateTime last) {
  const std::string scope =
      CompanyCondition("C.CODIGOEMPRESA", companies) + " and C.DATALCTOFIS between :ini and :fim";
  const TValues values = PeriodValues(first, last);
  // A period without complementary entries of the companies the run prints (those of EMPRESA)
  // has none to count: a probe of the date index per company spares reading every entry of
  // theirs, which a range of company codes leaves the index no date to narrow.
  std::vector<std::string> any;
  for (const TMovementTables& m : kMovements) {
    any.push_back(fmt::format(
        "exists (select 1 from {} C where C.CODIGOEMPRESA = E.CODIGOEMPRESA{})", m.Entries, scope));
  }
  if (Rows(connection,
           fmt::format("select 1 from EMPRESA E where {} limit 1", fmt::join(any, " or ")), values)
          .empty()) {
    return {};
  }
  return EntryFindings(connection, scope, values);
}

bool EstablishmentsMatch(IConnection& connection, const std::vector<TCodeInterval>& companies,
                         const std::vector<TCodeInterval>& establishments) {
  if (establishments.empty()) return true;
  return Count(connection, fmt::format("select count(*) from ESTAB where {}{}",
                                       SelectionCondition("CODIGOESTAB", establishments),
                                       CompanyCondition("CODIGOEMPRESA", companies))) > 0;
}

bool CfopsMatch(IConnection& connection, const std::vector<TCodeInterval>& cfops) {
  if (cfops.empty()) return true;
  return Count(connection,
               fmt::format("select count(*) from CFOP where {} or (CODIGOCFOP >= 1000000 and {})",
                           SelectionCondition("CODIGOCFOP", cfops),
                           SelectionCondition("CODIGOCFOP / 1000", cfops))) > 0;
}

bool TaxKindUsed(IConnection& connection, int64_t tax_kind) {
  if (tax_kind == kEveryTaxKind) return true;
  for (const TMovementTables& m : kMovements) {
    const std::string sql =
        fmt::format("select 1 from {} where TIPOIMPOSTO = :tipo limit 1", m.Taxes);
    if (!Rows(connection, sql, {{"tipo", Variant(tax_kind)}}).empty()) return true;
  }
  return false;
}

}  // namespace nrw
