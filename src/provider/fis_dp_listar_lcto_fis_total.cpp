#include "provider/fis_dp_listar_lcto_fis_total.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <map>
#include <unordered_set>
#include <vector>

#include "data/connection.h"
#include "data/named_params.h"
#include "data/record_loader.h"
#include "host/client_dataset_mem.h"
#include "host/data_services.h"
#include "host/exceptions.h"
#include "host/fd_mem_table.h"
#include "host/string_conv.h"
#include "host/text.h"
#include "services/filter_interval.h"

// How the compute runs: the selected tax rows, with the columns of their documents, are read
// once from the base tables into a temporary table; the totals are summed from it in SQL into a
// second, small temporary table, from which cdsTotal and cdsCFOP are read; one scan of the first
// fills the tax rows and, keeping the first row of each document, the documents. So the join of
// documents and tax rows, the costly part, runs once per company.

namespace nrw {

namespace {

constexpr std::string_view kClassName = "TnFisDPListarLctoFisTotal";
constexpr std::string_view kTempImposto = "NRW_DP_IMPOSTO";
constexpr std::string_view kTempTotal = "NRW_DP_TOTAL";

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

std::string TaxRowsOf(const TMovement& m, const TSelection& s) {
  return fmt::format(
      "select '{o}' ORIGEM, D.CODIGOESTAB, D.CHAVELCTOFIS{m} CHAVELCTOFIS, I.CODIGOCFOP,\n"
      "  I.CODIGOOPERACAOFIS, I.TIPOIMPOSTO, I.ALIQIMPOSTO, I.VALORCONTABIL, I.BASEIMPOSTO,\n"
      "  I.VALORIMPOSTO, D.DATALCTOFIS, D.NUMERONF, D.ESPECIENF, D.SERIENF, D.CODIGOPESSOA{uf}\n"
      "from LCTOFIS{m} D\n"
      "join LCTOFIS{m}IMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA\n"
      "  and I.CHAVELCTOFIS{m} = D.CHAVELCTOFIS{m}\n"
      "{pessoa}"
      "where D.CODIGOEMPRESA = :pCodigoEmpresa\n"
      "  and D.DATALCTOFIS between :pDataInicial and :pDataFinal{estab}{cfop}",
      fmt::arg("o", m.Origem), fmt::arg("m", m.Sufixo),
      fmt::arg("uf", s.PorEstado ? ", coalesce(P.SIGLAESTADO, '') SIGLAESTADOORIGEM" : ""),
      fmt::arg("pessoa", s.PorEstado ? "left join PESSOA P on P.CODIGOEMPRESA = D.CODIGOEMPRESA\n"
                                       "  and P.CODIGOPESSOA = D.CODIGOPESSOA\n"
                                     : ""),
      fmt::arg("estab", EstabCondition("D.CODIGOESTAB", s.Estabs)),
      fmt::arg("cfop", CfopCondition(s.Cfops)));
}

std::string CreateTaxRowsSql(const TSelection& s) {
  std::string sql = fmt::format("create temporary table {} as\n", kTempImposto);
  for (size_t i = 0; i < s.Movimentos.size(); ++i) {
    if (i > 0) sql += "\nunion all\n";
    sql += TaxRowsOf(s.Movimentos[i], s);
  }
  return sql;
}

// The totals are summed into a small keyed table, one row per group, as the tax rows go by:
// one key search per row in a table of a few hundred rows, where a GROUP BY would sort all the
// rows first. A unique key keeps NULLs apart, so NULL codes and rates are folded into a value
// no code or rate takes (kNullKey) and turned back into NULL when the totals are read.
constexpr std::string_view kNullKey = "-999999999999";

struct TTotalKey {
  const char* Column;
  const char* Type;
  bool Nullable;
};

std::vector<TTotalKey> TotalKeys(const TSelection& s) {
  // The most varied columns first: key comparisons end sooner.
  std::vector<TTotalKey> keys = {{"CODIGOCFOP", "BIGINT", true},
                                 {"CODIGOESTAB", "BIGINT", false},
                                 {"CODIGOOPERACAOFIS", "BIGINT", true},
                                 {"ORIGEM", "VARCHAR(1)", false}};
  if (s.PorEstado) {
    keys.push_back({"SIGLAESTADOORIGEM", "VARCHAR(2)", false});
    keys.push_back({"ALIQIMPOSTO", "DOUBLE PRECISION", true});
  }
  return keys;
}

constexpr std::array<const char*, 3> kAmounts = {"VALORCONTABIL", "BASEIMPOSTO", "VALORIMPOSTO"};

std::string CreateTotalSql(const TSelection& s) {
  std::vector<std::string> columns;
  std::vector<std::string> names;
  for (const auto& key : TotalKeys(s)) {
    columns.push_back(fmt::format("{} {} not null", key.Column, key.Type));
    names.emplace_back(key.Column);
  }
  for (const char* amount : kAmounts) columns.push_back(fmt::format("{} DOUBLE PRECISION", amount));
  return fmt::format("create temporary table {} ({}, primary key ({}))", kTempTotal,
                     fmt::join(columns, ", "), fmt::join(names, ", "));
}

std::string SumTotalsSql(const TSelection& s) {
  std::vector<std::string> names;
  std::vector<std::string> values;
  for (const auto& key : TotalKeys(s)) {
    names.emplace_back(key.Column);
    values.push_back(key.Nullable ? fmt::format("coalesce({}, {})", key.Column, kNullKey)
                                  : std::string(key.Column));
  }
  std::vector<std::string> sums;
  for (const char* amount : kAmounts) {
    names.emplace_back(amount);
    values.push_back(fmt::format("coalesce({}, 0)", amount));
    sums.push_back(fmt::format("{0} = {1}.{0} + excluded.{0}", amount, kTempTotal));
  }
  // "where true" tells SQLite's parser that "on conflict" belongs to the insert, not to a join.
  return fmt::format(
      "insert into {t} ({n})\nselect {v}\nfrom {i}\nwhere true\n"
      "on conflict ({k}) do update set {u}",
      fmt::arg("t", kTempTotal), fmt::arg("n", fmt::join(names, ", ")),
      fmt::arg("v", fmt::join(values, ", ")), fmt::arg("i", kTempImposto),
      fmt::arg("k", fmt::join(names.begin(), names.begin() + TotalKeys(s).size(), ", ")),
      fmt::arg("u", fmt::join(sums, ", ")));
}

// cdsTotal's columns, in its order, with the folded NULLs back.
std::string ReadTotalsSql(const TSelection& s) {
  auto column = [](const char* name, bool nullable) {
    return nullable ? fmt::format("nullif({0}, {1}) {0}", name, kNullKey) : std::string(name);
  };
  std::vector<std::string> columns = {column("ORIGEM", false), column("CODIGOOPERACAOFIS", true),
                                      column("CODIGOESTAB", false), column("CODIGOCFOP", true)};
  if (s.PorEstado) {
    columns.push_back(column("SIGLAESTADOORIGEM", false));
    columns.push_back(column("ALIQIMPOSTO", true));
  }
  for (const char* amount : kAmounts) columns.emplace_back(amount);
  return fmt::format("select {} from {}", fmt::join(columns, ", "), kTempTotal);
}

// A temporary table of this connection, named so that a drop never reaches a table of the
// database itself.
std::string TempTableRef(const IConnection& connection, std::string_view table) {
  return fmt::format("{}.{}", connection.Dialect() == "postgresql" ? "pg_temp" : "temp", table);
}

// Drops the compute's temporary tables when created and again on every way out.
class TTempTables {
 public:
  explicit TTempTables(IConnection& connection) : connection_(connection) { Drop(); }
  ~TTempTables() {
    try {
      Drop();
    } catch (...) {
      // The tables die with the connection anyway; the compute's own error matters more.
    }
  }
  TTempTables(const TTempTables&) = delete;
  TTempTables& operator=(const TTempTables&) = delete;

 private:
  void Drop() {
    for (const auto table : {kTempTotal, kTempImposto}) {
      connection_.Execute("drop table if exists " + TempTableRef(connection_, table));
    }
  }
  IConnection& connection_;
};

// Runs a statement with `:name` placeholders, binding each name from `values`.
std::unique_ptr<IStatement> PrepareNamed(IConnection& connection, std::string_view sql,
                                         const std::map<std::string, Variant>& values) {
  const TNamedStatement named = TranslateNamedParams(sql, connection);
  auto statement = connection.Prepare(named.Text);
  for (size_t i = 0; i < named.Names.size(); ++i) {
    const auto found = values.find(named.Names[i]);
    if (found == values.end()) {
      throw Exception(
          fmt::format("Parâmetro :{} sem valor. Comando: {}", named.Names[i], FirstLineOf(sql)));
    }
    statement->Bind(static_cast<int>(i), found->second);
  }
  return statement;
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

// Positions in the temporary tax-row table of the columns each table takes (same order).
constexpr int kImpostoSource[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15};
constexpr int kDocSource[] = {0, 1, 2, 10, 11, 12, 13, 14};
constexpr int kSourceOrigem = 0;
constexpr int kSourceChave = 2;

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

// One scan of the temporary tax rows fills the tax rows and, from the first row of each
// document, the documents.
void LoadTaxRowsAndDocuments(IConnection& connection, const TSelection& s, TDataSet& imposto,
                             TDataSet& documentos) {
  const auto statement = connection.Prepare(fmt::format("select * from {}", kTempImposto));
  std::vector<TFieldType> imposto_kinds;
  for (const auto& column : ImpostoColumns(s.PorEstado)) imposto_kinds.push_back(column.Type);
  std::vector<TFieldType> doc_kinds;
  for (const auto& column : kDocColumns) doc_kinds.push_back(column.Type);

  // Document keys are unique per company and movement: one set per movement code.
  std::unordered_set<int64_t> seen[2];
  TRecordLoader tax_rows(imposto);
  TRecordLoader docs(documentos);
  while (statement->Step()) {
    for (size_t c = 0; c < imposto_kinds.size(); ++c) {
      LoadColumn(*statement, kImpostoSource[c], tax_rows, imposto, static_cast<int>(c),
                 imposto_kinds[c]);
    }
    tax_rows.Post();
    const bool entrada = statement->ColumnText(kSourceOrigem) == "A";
    if (!seen[entrada ? 0 : 1].insert(statement->ColumnInt64(kSourceChave)).second) continue;
    for (size_t c = 0; c < doc_kinds.size(); ++c) {
      LoadColumn(*statement, kDocSource[c], docs, documentos, static_cast<int>(c), doc_kinds[c]);
    }
    docs.Post();
  }
  tax_rows.Finish();
  docs.Finish();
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
  const std::map<std::string, Variant> values = {
      {"pCodigoEmpresa", Variant(s.Empresa)},
      {"pDataInicial", Variant(s.DataInicial)},
      {"pDataFinal", Variant(s.DataFinal)},
  };

  EnsureRowTables();
  PrepareTable(*imposto_, ImpostoColumns(s.PorEstado));
  PrepareTable(*doc_fiscal_, kDocColumns);
  PrepareTable(total_, TotalColumns(s.PorEstado));
  PrepareTable(filial_, kFilialColumns);
  PrepareTable(cfop_, kCfopColumns);
  PrepareTable(operacao_fis_, kOperacaoColumns);

  const TTempTables temp_tables(connection);
  PrepareNamed(connection, CreateTaxRowsSql(s), values)->Execute();
  connection.Execute(CreateTotalSql(s));
  connection.Execute(SumTotalsSql(s));

  QueryInto(connection, ReadTotalsSql(s), values, total_);
  QueryInto(connection,
            fmt::format("select distinct T.CODIGOCFOP, T.CODIGOESTAB, C.DESCRCFOP, C.FINALIDADE\n"
                        "from {} T\n"
                        "join CFOP C on C.CODIGOCFOP = T.CODIGOCFOP",
                        kTempTotal),
            values, cfop_);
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
  LoadTaxRowsAndDocuments(connection, s, *imposto_, *doc_fiscal_);
}

}  // namespace nrw
