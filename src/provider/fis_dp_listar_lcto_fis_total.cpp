#include "provider/fis_dp_listar_lcto_fis_total.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "data/cell_value.h"
#include "data/named_params.h"
#include "data/read_ahead.h"
#include "data/record_loader.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/book/tax_row_watch.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/connection.h"
#include "nrw/data/fd_mem_table.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"
#include "nrw/services/data_services.h"
#include "nrw/services/filter_interval.h"
#include "services/sqlite_index.h"

// How the compute runs: per movement, one statement reads the selected tax rows joined to their
// documents, in a fixed order (the document key, then every column of the tax row), so that every
// database gives the tables their rows in the same order and a report prints the same lines from
// a SQLite file and from a server. As the rows go by they fill the tax rows; the first row of each
// document fills the documents; and the totals are summed in memory into one entry per group (a
// few hundred), kept in the order the groups first appear. The join of documents and tax rows,
// the costly part, runs once per company and movement, and nothing is written to the database: a
// read-only snapshot and a role that may only SELECT are enough.

namespace nrw {

namespace {

constexpr std::string_view kClassName = "TnFisDPListarLctoFisTotal";

[[maybe_unused]] const bool kRegistered = [] {
  RegistrarClasseDM(std::string(kClassName),
                    [] { return std::make_unique<TnFisDPListarLctoFisTotal>(); });
  return true;
}();

// ---------------------------------------------------------------------------------------------
// The parameters of one compute.

struct TMovement {
  char Origem;              // the movement code of the tables: 'A' entries, 'B' exits
  std::string_view Sufixo;  // of the table and key names: LCTOFISENT, CHAVELCTOFISENT
};

constexpr TMovement kEntradas{'A', "ENT"};
constexpr TMovement kSaidas{'B', "SAI"};

struct TSelection {
  int64_t Empresa = 0;
  TDateTime DataInicial;
  TDateTime DataFinal;
  std::vector<TMovement> Movimentos;
  std::vector<TCodeInterval> Estabs;
  std::vector<TCodeInterval> Cfops;
  bool PorEstado = false;  // pTipoTotal "9"
  int64_t TipoImposto = kEveryTaxKind;
};

int64_t IntegerParam(TnpqParamItem& item, bool required) {
  const std::string text = Trim(item.AsString());
  if (text.empty() && !required) return 0;
  int64_t value = 0;
  if (!TryStrToInt64(text, value)) {
    throw EConvertError(
        fmt::format("Parâmetro {} inválido: '{}' não é um número inteiro", item.Name(), text));
  }
  return value;
}

TSelection ReadSelection(TnDMPowerParam& module) {
  TSelection s;
  s.Empresa = IntegerParam(module.Param("pCodigoEmpresa"), true);
  s.DataInicial = DateOf(module.Param("pDataInicial").AsDate());
  s.DataFinal = DateOf(module.Param("pDataFinal").AsDate());
  const bool entrada = IntegerParam(module.Param("pEntrada"), false) != 0;
  const bool saida = IntegerParam(module.Param("pSaida"), false) != 0;
  if (entrada || !saida) s.Movimentos.push_back(kEntradas);
  if (saida || !entrada) s.Movimentos.push_back(kSaidas);
  s.Estabs = ParseSelection(module.Param("pCodigoEstab").AsString());
  s.Cfops = ParseSelection(module.Param("pCodigoCFOP").AsString());
  const std::string tipo = Trim(module.Param("pTipoTotal").AsString());
  if (tipo != "4" && tipo != "9") {
    throw EConvertError(
        fmt::format("Parâmetro pTipoTotal inválido: '{}' (use \"4\" ou \"9\")", tipo));
  }
  s.PorEstado = tipo == "9";
  s.TipoImposto = TaxSelection().Code;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Statements.

// A CFOP selection: the code itself, or the base code of a 7-digit code, lies in an interval.
std::string CfopCondition(const std::vector<TCodeInterval>& cfops) {
  if (cfops.empty()) return {};
  return fmt::format(" and ({} or (I.CODIGOCFOP >= 1000000 and {}))",
                     SelectionCondition("I.CODIGOCFOP", cfops),
                     SelectionCondition("I.CODIGOCFOP / 1000", cfops));
}

std::string EstabCondition(std::string_view column, const std::vector<TCodeInterval>& estabs) {
  if (estabs.empty()) return {};
  return " and " + SelectionCondition(column, estabs);
}

// The tax rows of one movement with the columns of their documents (and the other party's state
// for the totals by state), in the order described at the top. With `key_index` the documents
// are walked through that index of their key (see KeyOrderIndex); with it, or `by_key_only`, the
// statement orders by the key alone: the reader puts each document's rows in order
// (TRowGrouping).
std::string TaxRowsOf(const TMovement& m, const TSelection& s, const std::string& key_index,
                      bool by_key_only) {
  return fmt::format(
      "select '{o}' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFIS{m} CHAVELCTOFIS, I.CODIGOCFOP,\n"
      "  I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO, I.VALORCONTABIL, I.BASEIMPOSTO,\n"
      "  I.VALORIMPOSTO, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF, D.SERIENF, D.CODIGOPESSOA{uf}\n"
      "from LCTOFIS{m} D{by}\n"
      "{join} LCTOFIS{m}IMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA\n"
      "  and I.CHAVELCTOFIS{m} = D.CHAVELCTOFIS{m}\n"
      "{pessoa}"
      "where D.CODIGOEMPRESA = :pCodigoEmpresa\n"
      "  and D.DATALCTOFIS between :pDataInicial and :pDataFinal{estab}{cfop}{tipo}\n"
      "order by D.CHAVELCTOFIS{m}{rest}",
      fmt::arg("o", m.Origem), fmt::arg("m", m.Sufixo),
      fmt::arg("rest", key_index.empty() && !by_key_only
                           ? ", I.CODIGOCFOP nulls first, I.CODIGOOPERACAOFIS nulls first,\n"
                             "  I.TIPOIMPOSTO nulls first, I.ALIQIMPOSTO nulls first,\n"
                             "  I.VALORCONTABIL nulls first, I.BASEIMPOSTO nulls first,\n"
                             "  I.VALORIMPOSTO nulls first"
                           : ""),
      fmt::arg("by", key_index.empty() ? "" : " indexed by " + key_index),
      fmt::arg("join", key_index.empty() ? "join" : "cross join"),
      fmt::arg("uf", s.PorEstado ? ", coalesce(P.SIGLAESTADO, '') SIGLAESTADOORIGEM" : ""),
      fmt::arg("pessoa", s.PorEstado ? "left join PESSOA P on P.CODIGOEMPRESA = D.CODIGOEMPRESA\n"
                                       "  and P.CODIGOPESSOA = D.CODIGOPESSOA\n"
                                     : ""),
      fmt::arg("estab", EstabCondition("D.CODIGOESTAB", s.Estabs)),
      fmt::arg("cfop", CfopCondition(s.Cfops)),
      fmt::arg("tipo", s.TipoImposto == kEveryTaxKind ? "" : " and I.TIPOIMPOSTO = :pTipoImposto"));
}

int64_t CountOf(IConnection& connection, const std::string& sql,
                const std::map<std::string, Variant>& values) {
  const auto statement = PrepareNamed(connection, sql, values);
  return statement->Step() ? statement->ColumnInt64(0) : 0;
}

// On an SQLite file the statement's order is the documents' key, and SQLite reads a period by
// its date index and sorts the whole period's joined rows before the first comes out: the sort
// costs more than the join, and holds the rows (some 50 MB at a million) while the tables fill.
// Walking the documents through an index of their key instead gives the rows in key order with
// no sort at all, each document's few rows ordered as they are read; but it reads every document
// of the company, so it pays only when the period holds most of them. The index (quoted), or
// empty: another database, a period with fewer documents than the rest of the company, or no
// index whose columns begin with the company and the document key.
std::string KeyOrderIndex(IConnection& connection, const TMovement& m,
                          const std::map<std::string, Variant>& values) {
  if (connection.Dialect() != "sqlite") return {};
  const std::string table = fmt::format("LCTOFIS{}", m.Sufixo);
  const std::string key_index = SQLiteIndexLeading(
      connection, table, {"CODIGOEMPRESA", "CHAVELCTOFIS" + std::string(m.Sufixo)});
  if (key_index.empty()) return {};
  // The company's first and last dates in the period (two probes of the date index): so is
  // every one, and counting would read them all.
  if (CountOf(connection,
              fmt::format("select (select min(DATALCTOFIS) from {0} where CODIGOEMPRESA = "
                          ":pCodigoEmpresa) between :pDataInicial and :pDataFinal and (select "
                          "max(DATALCTOFIS) from {0} where CODIGOEMPRESA = :pCodigoEmpresa) "
                          "between :pDataInicial and :pDataFinal",
                          table),
              values) == 1) {
    return key_index;
  }
  const int64_t in_period =
      CountOf(connection,
              fmt::format("select count(*) from {} where CODIGOEMPRESA = :pCodigoEmpresa and "
                          "DATALCTOFIS between :pDataInicial and :pDataFinal",
                          table),
              values);
  if (in_period == 0) return {};
  const int64_t outside = CountOf(
      connection,
      fmt::format("select count(*) from (select 1 from {} where CODIGOEMPRESA = :pCodigoEmpresa "
                  "and not (DATALCTOFIS between :pDataInicial and :pDataFinal) limit {})",
                  table, in_period),
      values);
  return outside < in_period ? key_index : std::string();
}

// Whether the movement has a document of the company in the period (a probe of its date index):
// a reader beside it pays only then.
bool HasDocumentsInPeriod(IConnection& connection, const TMovement& m,
                          const std::map<std::string, Variant>& values) {
  return CountOf(connection,
                 fmt::format("select 1 from LCTOFIS{} where CODIGOEMPRESA = :pCodigoEmpresa and "
                             "DATALCTOFIS between :pDataInicial and :pDataFinal limit 1",
                             m.Sufixo),
                 values) == 1;
}

// ---------------------------------------------------------------------------------------------
// Table structures.

struct TColumn {
  const char* Name;
  TFieldType Type;
};

using TColumns = std::vector<TColumn>;

TColumns ImpostoColumns(bool por_estado) {
  TColumns columns = {
      {"ORIGEM", TFieldType::ftString},
      {"CODIGOESTAB", TFieldType::ftInteger},
      {"CHAVELCTOFIS", TFieldType::ftLargeint},
      {"CODIGOCFOP", TFieldType::ftInteger},
      {"CODIGOOPERACAOFIS", TFieldType::ftInteger},
      {"TIPOIMPOSTO", TFieldType::ftInteger},
      {"ALIQIMPOSTO", TFieldType::ftFloat},
      {"VALORCONTABIL", TFieldType::ftFloat},
      {"BASEIMPOSTO", TFieldType::ftFloat},
      {"VALORIMPOSTO", TFieldType::ftFloat},
      {"DATALCTOFIS", TFieldType::ftDate},
      {"NUMERONF", TFieldType::ftInteger},
  };
  if (por_estado) columns.push_back({"SIGLAESTADOORIGEM", TFieldType::ftString});
  return columns;
}

const TColumns kDocColumns = {
    {"ORIGEM", TFieldType::ftString},         {"CODIGOESTAB", TFieldType::ftInteger},
    {"CHAVELCTOFIS", TFieldType::ftLargeint}, {"DATALCTOFIS", TFieldType::ftDate},
    {"NUMERONF", TFieldType::ftInteger},      {"ESPECIENF", TFieldType::ftString},
    {"SERIENF", TFieldType::ftString},        {"CODIGOPESSOA", TFieldType::ftInteger},
};

// Positions in the tax-row statement of the columns each table takes (same order).
constexpr int kImpostoSource[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15};
constexpr int kDocSource[] = {0, 1, 2, 10, 11, 12, 13, 14};

TColumns TotalColumns(bool por_estado) {
  TColumns columns = {{"ORIGEM", TFieldType::ftString},
                      {"CODIGOOPERACAOFIS", TFieldType::ftInteger},
                      {"CODIGOESTAB", TFieldType::ftInteger},
                      {"CODIGOCFOP", TFieldType::ftInteger}};
  if (por_estado) {
    columns.push_back({"SIGLAESTADOORIGEM", TFieldType::ftString});
    columns.push_back({"ALIQIMPOSTO", TFieldType::ftFloat});
  }
  for (const char* amount : {"VALORCONTABIL", "BASEIMPOSTO", "VALORIMPOSTO"}) {
    columns.push_back({amount, TFieldType::ftFloat});
  }
  return columns;
}

const TColumns kFilialColumns = {{"CODIGOESTAB", TFieldType::ftInteger},
                                 {"APELIDOESTAB", TFieldType::ftString},
                                 {"NOMEESTAB", TFieldType::ftString},
                                 {"SIGLAESTADO", TFieldType::ftString}};
const TColumns kCfopColumns = {{"CODIGOCFOP", TFieldType::ftInteger},
                               {"CODIGOESTAB", TFieldType::ftInteger},
                               {"DESCRCFOP", TFieldType::ftString},
                               {"FINALIDADE", TFieldType::ftString}};
const TColumns kOperacaoColumns = {{"CODIGOOPERACAOFIS", TFieldType::ftInteger},
                                   {"DESCROPERACAOFIS", TFieldType::ftString}};

bool HasColumns(const TDataSet& dataset, const TColumns& columns) {
  if (!dataset.Active() || dataset.FieldCount() != static_cast<int>(columns.size())) {
    return false;
  }
  for (int i = 0; i < dataset.FieldCount(); ++i) {
    const TField& field = dataset.Fields(i);
    if (field.FieldName() != columns[i].Name || field.DataType() != columns[i].Type) return false;
  }
  return true;
}

void CancelRangeOf(TDataSet& dataset) {
  if (auto* mem = dynamic_cast<TnClientDataSetMem*>(&dataset)) mem->CancelRange();
  if (auto* fd = dynamic_cast<TnFDMemTable*>(&dataset)) fd->CancelRange();
}

// Empties the table for a refill, keeping its fields and index; (re)creates the fields when the
// table has none or other ones (the index is then cleared, its fields may be gone).
void PrepareTable(TDataSet& dataset, const TColumns& columns) {
  if (dataset.Active()) {
    if (dataset.State() == TDataSetState::dsEdit || dataset.State() == TDataSetState::dsInsert) {
      dataset.Cancel();
    }
    CancelRangeOf(dataset);
  }
  if (HasColumns(dataset, columns)) {
    dataset.EmptyDataSet();
    return;
  }
  if (dataset.Active()) {
    dataset.SetIndexFieldNames("");
    dataset.Close();
  }
  dataset.FieldDefs().Clear();
  for (const auto& column : columns) dataset.FieldDefs().Add(column.Name, column.Type);
  dataset.CreateDataSet();
}

// ---------------------------------------------------------------------------------------------
// Filling.

void QueryInto(IConnection& connection, std::string_view sql,
               const std::map<std::string, Variant>& values, TDataSet& dataset) {
  const auto statement = PrepareNamed(connection, sql, values);
  LoadRows(*statement, dataset);
}

// The group of one tax row in cdsTotal: every column of cdsTotal but the amounts. NULL codes and
// rates form groups of their own, as a GROUP BY would form them.
struct TTotalKey {
  char Origem = 'A';
  int64_t Estab = 0;
  std::optional<int64_t> Cfop;
  std::optional<int64_t> Operacao;
  std::string Uf;
  std::optional<double> Aliquota;

  bool operator==(const TTotalKey&) const = default;
};

struct TTotalKeyHash {
  size_t operator()(const TTotalKey& key) const {
    size_t hash = std::hash<int64_t>()(key.Estab) * 31 + static_cast<size_t>(key.Origem);
    const auto mix = [&hash](size_t value) { hash = hash * 1000003 ^ value; };
    mix(key.Cfop ? std::hash<int64_t>()(*key.Cfop) : 0x9e3779b9);
    mix(key.Operacao ? std::hash<int64_t>()(*key.Operacao) : 0x7f4a7c15);
    mix(std::hash<std::string>()(key.Uf));
    mix(key.Aliquota ? std::hash<double>()(*key.Aliquota) : 0x85ebca6b);
    return hash;
  }
};

// Plain sums of the amounts (a NULL amount adds nothing), in the order the groups first appear.
class TTotals {
 public:
  void Add(TTotalKey key, const std::array<double, 3>& amounts) {
    auto [found, inserted] = index_.try_emplace(std::move(key), groups_.size());
    if (inserted) groups_.push_back({found->first, {0.0, 0.0, 0.0}});
    std::array<double, 3>& sums = groups_[found->second].second;
    for (size_t i = 0; i < sums.size(); ++i) sums[i] += amounts[i];
  }

  // cdsTotal: ORIGEM, CODIGOOPERACAOFIS, CODIGOESTAB, CODIGOCFOP, [SIGLAESTADOORIGEM,
  // ALIQIMPOSTO], VALORCONTABIL, BASEIMPOSTO, VALORIMPOSTO.
  void WriteTo(TDataSet& total, bool por_estado) const {
    TRecordLoader loader(total);
    for (const auto& [key, sums] : groups_) {
      int column = 0;
      loader.SetString(column++, std::string_view(&key.Origem, 1));
      PutOptional(loader, column++, key.Operacao);
      loader.SetInteger(column++, key.Estab);
      PutOptional(loader, column++, key.Cfop);
      if (por_estado) {
        loader.SetString(column++, key.Uf);
        if (key.Aliquota) {
          loader.SetFloat(column++, *key.Aliquota);
        } else {
          loader.SetNull(column++);
        }
      }
      for (const double sum : sums) loader.SetFloat(column++, sum);
      loader.Post();
    }
    loader.Finish();
  }

  // The groups of other totals after these, as if their rows had been added here.
  void Append(const TTotals& other) {
    for (const auto& [key, sums] : other.groups_) Add(key, sums);
  }

  // The distinct (CFOP, establishment) pairs of the groups with a code, ascending.
  std::set<std::pair<int64_t, int64_t>> CfopsByEstab() const {
    std::set<std::pair<int64_t, int64_t>> pairs;
    for (const auto& group : groups_) {
      if (group.first.Cfop) pairs.emplace(*group.first.Cfop, group.first.Estab);
    }
    return pairs;
  }

 private:
  static void PutOptional(TRecordLoader& loader, int column, const std::optional<int64_t>& value) {
    if (value) {
      loader.SetInteger(column, *value);
    } else {
      loader.SetNull(column);
    }
  }

  std::unordered_map<TTotalKey, size_t, TTotalKeyHash> index_;
  std::vector<std::pair<TTotalKey, std::array<double, 3>>> groups_;
};

std::optional<int64_t> OptionalInteger(const IStatement& statement, int column) {
  if (statement.ValueClass(column) == TValueClass::vcNull) return std::nullopt;
  return statement.ColumnInt64(column);
}

// A number of the tax row as the tax rows' Float columns hold it: a text (SQLite keeps one
// written into a numeric column) by the platform's conversion, "12,5" as 12.5 and a blank as
// NULL, never by the driver's, which stops at the comma. The row is loaded first, so a text that
// is no number has been refused by then.
std::optional<double> RowNumber(const IStatement& statement, int column) {
  switch (statement.ValueClass(column)) {
    case TValueClass::vcNull:
      return std::nullopt;
    case TValueClass::vcText:
    case TValueClass::vcBlob: {
      const TCellValue cell = CellFromString(statement.ColumnText(column),
                                             TCellContext{TFieldType::ftFloat, {}, nullptr});
      if (const double* number = std::get_if<double>(&cell)) return *number;
      return std::nullopt;
    }
    default:
      return statement.ColumnDouble(column);
  }
}

double AmountOrZero(const IStatement& statement, int column) {
  return RowNumber(statement, column).value_or(0.0);
}

// Result columns of TaxRowsOf.
enum TTaxRowColumn {
  kColEstab = 1,
  kColChave = 2,
  kColCfop = 3,
  kColOperacao = 4,
  kColTipo = 5,
  kColAliquota = 6,
  kColContabil = 7,
  kColBase = 8,
  kColImposto = 9,
  kColUf = 15,
};

// The host's judge of the rows read (TTaxRowWatch), for this read; null when it has none or the
// read is not one its check covers.
std::unique_ptr<TTaxRowRead> WatchedRead(const TMovement& m, const TSelection& s) {
  const std::shared_ptr<TTaxRowWatch> watch = TaxRowWatch();
  if (watch == nullptr) return nullptr;
  return watch->Open(
      m.Origem == kEntradas.Origem ? 0 : 1, s.Empresa, s.DataInicial, s.DataFinal, s.TipoImposto,
      !s.Estabs.empty() || !s.Cfops.empty(),
      TTaxRowColumns{kColCfop, kColContabil, kColBase, kColImposto, kColAliquota, kColOperacao});
}

// Streams the tax rows of one movement into the tax rows, the documents (the first row of each
// document: the rows come by document key) and the totals; `watched` judges each row.
void LoadMovement(IStatement& statement, const TMovement& m, bool por_estado,
                  TRecordLoader& tax_rows, TDataSet& imposto, TRecordLoader& docs,
                  TDataSet& documentos, TTotals& totals, TTaxRowRead* watched,
                  const std::stop_token& stop) {
  const TColumns columns = ImpostoColumns(por_estado);
  std::optional<int64_t> last_document;
  while (!stop.stop_requested() && statement.Step()) {
    for (size_t c = 0; c < columns.size(); ++c) {
      LoadColumn(statement, kImpostoSource[c], tax_rows, imposto, static_cast<int>(c),
                 columns[c].Type);
    }
    tax_rows.Post();
    const int64_t chave = statement.ColumnInt64(kColChave);
    if (watched != nullptr) watched->Judge(statement, chave);
    if (last_document != chave) {
      last_document = chave;
      for (size_t c = 0; c < kDocColumns.size(); ++c) {
        LoadColumn(statement, kDocSource[c], docs, documentos, static_cast<int>(c),
                   kDocColumns[c].Type);
      }
      docs.Post();
    }
    TTotalKey key;
    key.Origem = m.Origem;
    key.Estab = statement.ColumnInt64(kColEstab);
    key.Cfop = OptionalInteger(statement, kColCfop);
    key.Operacao = OptionalInteger(statement, kColOperacao);
    if (por_estado) {
      key.Uf = std::string(statement.ColumnText(kColUf));
      key.Aliquota = RowNumber(statement, kColAliquota);
    }
    totals.Add(std::move(key),
               {AmountOrZero(statement, kColContabil), AmountOrZero(statement, kColBase),
                AmountOrZero(statement, kColImposto)});
  }
  // A read stopped before its last row counts for nothing.
  if (watched != nullptr && !stop.stop_requested()) watched->Close();
}

// The tax rows of one movement, read on `connection`, into the tables and the totals.
void ReadMovement(IConnection& connection, const TMovement& m, const TSelection& s,
                  const std::map<std::string, Variant>& values, TRecordLoader& tax_rows,
                  TDataSet& imposto, TRecordLoader& docs, TDataSet& documentos, TTotals& totals,
                  const std::stop_token& stop = {}) {
  const std::string key_index = KeyOrderIndex(connection, m, values);
  // A server gives the rows in key order from its join of two key indexes, with no sort; a
  // sort of every row by the other columns too would cost it more than the join. Each
  // document's few rows are put in order here instead, as SQLite's walk of the key index
  // gives them.
  const bool by_key_only = !key_index.empty() || connection.Dialect() == "postgresql";
  const auto statement = PrepareNamed(connection, TaxRowsOf(m, s, key_index, by_key_only), values);
  // The database reads on while the rows read before go into the tables.
  TReadAhead rows(*statement, !by_key_only ? std::nullopt
                                           : std::optional<TRowGrouping>(TRowGrouping{
                                                 kColChave,
                                                 {kColCfop, kColOperacao, kColTipo, kColAliquota,
                                                  kColContabil, kColBase, kColImposto}}));
  LoadMovement(rows, m, s.PorEstado, tax_rows, imposto, docs, documentos, totals,
               WatchedRead(m, s).get(), stop);
}

// A movement read on a connection of the run's snapshot and a thread of its own into tables of
// its own, while the movement before it is read on the run's connection: the database then
// reads both at once. Its rows and totals then go after those of the movement before, as if
// read after it; its failure is raised then, after the movement before read well, as reading
// in turn would raise it. Destroyed before, it stops reading.
class TMovementBeside {
 public:
  // Its tables are named as the ones its rows go to, and so are they in what it raises.
  TMovementBeside(std::unique_ptr<IConnection> reader, const TMovement& m, const TSelection& s,
                  const std::map<std::string, Variant>& values, const TDataSet& imposto,
                  const TDataSet& documentos)
      : reader_(std::move(reader)),
        imposto_(TableLike(imposto)),
        documentos_(TableLike(documentos)),
        tax_rows_(Prepared(*imposto_, ImpostoColumns(s.PorEstado))),
        docs_(Prepared(*documentos_, kDocColumns)),
        thread_([this, m, s, values](const std::stop_token& stop) {
          try {
            ReadMovement(*reader_, m, s, values, tax_rows_, *imposto_, docs_, *documentos_, totals_,
                         stop);
          } catch (...) {
            failure_ = std::current_exception();
          }
          // Its cache goes before the rows move, when the tables are held twice over.
          reader_.reset();
        }) {}

  // Waits for the movement, puts its rows and totals after these, or raises its failure.
  void AppendTo(TRecordLoader& tax_rows, TRecordLoader& docs, TTotals& totals) {
    thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    tax_rows.Append(tax_rows_);
    docs.Append(docs_);
    totals.Append(totals_);
  }

 private:
  static std::unique_ptr<TDataSet> TableLike(const TDataSet& table) {
    if (dynamic_cast<const TnFDMemTable*>(&table) != nullptr) {
      return std::make_unique<TnFDMemTable>(table.Name());
    }
    return std::make_unique<TnClientDataSetMem>(table.Name());
  }
  static TDataSet& Prepared(TDataSet& dataset, const TColumns& columns) {
    PrepareTable(dataset, columns);
    return dataset;
  }

  std::unique_ptr<IConnection> reader_;
  std::unique_ptr<TDataSet> imposto_;
  std::unique_ptr<TDataSet> documentos_;
  TRecordLoader tax_rows_;
  TRecordLoader docs_;
  TTotals totals_;
  std::exception_ptr failure_;
  std::jthread thread_;  // last: started once the rest is made, stopped and joined first
};

// cdsCFOP: one row per establishment and CFOP of the totals whose code the CFOP table lists.
void LoadCfops(IConnection& connection, const TTotals& totals, TDataSet& cfop) {
  const auto pairs = totals.CfopsByEstab();
  if (pairs.empty()) return;
  struct TDescription {
    std::optional<std::string> Descricao;
    std::optional<std::string> Finalidade;
  };
  const auto text = [](const IStatement& statement, int column) -> std::optional<std::string> {
    if (statement.ValueClass(column) == TValueClass::vcNull) return std::nullopt;
    return std::string(statement.ColumnText(column));
  };
  std::map<int64_t, TDescription> descriptions;
  const auto statement =
      connection.Prepare("select C.CODIGOCFOP, C.DESCRCFOP, C.FINALIDADE from CFOP C");
  while (statement->Step()) {
    descriptions.emplace(statement->ColumnInt64(0),
                         TDescription{text(*statement, 1), text(*statement, 2)});
  }
  const auto put = [](TRecordLoader& loader, int column, const std::optional<std::string>& value) {
    if (value) {
      loader.SetString(column, *value);
    } else {
      loader.SetNull(column);
    }
  };
  TRecordLoader loader(cfop);
  for (const auto& [code, estab] : pairs) {
    const auto found = descriptions.find(code);
    if (found == descriptions.end()) continue;
    loader.SetInteger(0, code);
    loader.SetInteger(1, estab);
    put(loader, 2, found->second.Descricao);
    put(loader, 3, found->second.Finalidade);
    loader.Post();
  }
  loader.Finish();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TnFisDPListarLctoFisTotal::TnFisDPListarLctoFisTotal()
    : TnDMPowerParam("nFisDPListarLctoFisTotal"),
      total_(Create<TnClientDataSetMem>("cdsTotal")),
      filial_(Create<TnClientDataSetMem>("cdsFilial")),
      cfop_(Create<TnClientDataSetMem>("cdsCFOP")),
      operacao_fis_(Create<TnClientDataSetMem>("cdsOperacaoFis")) {
  AddParams();
}

TnFisDPListarLctoFisTotal::~TnFisDPListarLctoFisTotal() = default;

void TnFisDPListarLctoFisTotal::AddParams() {
  TnpqPowerParam& params = Params();
  params.Add("pDataInicial", TParamKind::pkDate, EncodeDate(1900, 1, 1));
  params.Add("pDataFinal", TParamKind::pkDate, EncodeDate(9999, 12, 31));
  params.Add("pTipoTotal", TParamKind::pkString, "4");
  params.Add("pListarDadosPessoa", TParamKind::pkInteger, int32_t{0});
  params.Add("pListarComplementar", TParamKind::pkString, "0");
  params.Add("pSaida", TParamKind::pkInteger, int32_t{0});
  params.Add("pEntrada", TParamKind::pkInteger, int32_t{0});
  params.Add("pCodigoCFOP", TParamKind::pkString, "");
  params.Add("pCampoAdicional", TParamKind::pkString, "0");
  params.Add("pCodigoEmpresa", TParamKind::pkString, "");
  params.Add("pCodigoEstab", TParamKind::pkString, "");
}

void TnFisDPListarLctoFisTotal::EnsureRowTables() {
  const bool firedac = UsaFireDAC();
  const bool is_firedac = dynamic_cast<TnFDMemTable*>(imposto_.get()) != nullptr;
  if (imposto_ != nullptr && is_firedac == firedac) return;
  if (firedac) {
    imposto_ = std::make_unique<TnFDMemTable>("cdsImposto");
    doc_fiscal_ = std::make_unique<TnFDMemTable>("cdsDocFiscal");
  } else {
    imposto_ = std::make_unique<TnClientDataSetMem>("cdsImposto");
    doc_fiscal_ = std::make_unique<TnClientDataSetMem>("cdsDocFiscal");
  }
}

void TnFisDPListarLctoFisTotal::Processar() {
  const TSelection s = ReadSelection(*this);
  IConnection& connection = DefaultConnection();
  std::map<std::string, Variant> values = {
      {"pCodigoEmpresa", Variant(s.Empresa)},
      {"pDataInicial", Variant(s.DataInicial)},
      {"pDataFinal", Variant(s.DataFinal)},
  };
  if (s.TipoImposto != kEveryTaxKind) values.emplace("pTipoImposto", Variant(s.TipoImposto));

  EnsureRowTables();
  PrepareTable(*imposto_, ImpostoColumns(s.PorEstado));
  PrepareTable(*doc_fiscal_, kDocColumns);
  PrepareTable(total_, TotalColumns(s.PorEstado));
  PrepareTable(filial_, kFilialColumns);
  PrepareTable(cfop_, kCfopColumns);
  PrepareTable(operacao_fis_, kOperacaoColumns);
  // A failure half-way: the tables emptied, none filled yet.
  if (FaultInjected(TFaultSite::ProviderCompute)) {
    throw EDatabaseError(FaultMessage(TFaultSite::ProviderCompute));
  }

  TTotals totals;
  {
    TRecordLoader tax_rows(*imposto_);
    TRecordLoader docs(*doc_fiscal_);
    // The exits beside the entries where a reader of the run's very snapshot can be had.
    std::unique_ptr<IConnection> side =
        s.Movimentos.size() == 2 && HasDocumentsInPeriod(connection, s.Movimentos[1], values)
            ? connection.OpenSnapshotReader()
            : nullptr;
    std::optional<TMovementBeside> beside;
    if (side != nullptr) {
      beside.emplace(std::move(side), s.Movimentos[1], s, values, *imposto_, *doc_fiscal_);
    }
    for (const TMovement& m : s.Movimentos) {
      if (beside && &m != &s.Movimentos.front()) break;
      ReadMovement(connection, m, s, values, tax_rows, *imposto_, docs, *doc_fiscal_, totals);
    }
    if (beside) beside->AppendTo(tax_rows, docs, totals);
    tax_rows.Finish();
    docs.Finish();
  }
  totals.WriteTo(total_, s.PorEstado);
  LoadCfops(connection, totals, cfop_);
  QueryInto(connection,
            "select E.CODIGOESTAB, E.APELIDOESTAB, E.NOMEESTAB, E.SIGLAESTADO\n"
            "from ESTAB E\n"
            "where E.CODIGOEMPRESA = :pCodigoEmpresa" +
                EstabCondition("E.CODIGOESTAB", s.Estabs),
            values, filial_);
  QueryInto(connection,
            "select O.CODIGOOPERACAOFIS, O.DESCROPERACAOFIS\n"
            "from OPERACAOFIS O\n"
            "where O.CODIGOEMPRESA = :pCodigoEmpresa",
            values, operacao_fis_);
}

}  // namespace nrw
