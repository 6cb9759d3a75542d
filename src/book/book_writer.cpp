#include "nrw/book/book_writer.h"

#include <fmt/format.h>

#include <fmt/ranges.h>

#include <algorithm>
#include <vector>

#include "book/copy_rows.h"
#include "book/reference_tables.h"
#include "nrw/book/import_error.h"
#include "nrw/book/schema.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"

namespace nrw::book {
namespace {

constexpr std::string_view kImportSchema =
#include "import_schema_sql.inc"
    ;

// The statement kept in `slot`, prepared from `sql()` the first time a row needs it: the text
// is built once per import, not once per row.
template <class MakeSql>
IStatement& PreparedOnce(IConnection& connection, std::unique_ptr<IStatement>& slot,
                         const MakeSql& sql) {
  if (!slot) slot = connection.Prepare(sql());
  return *slot;
}

std::string Placeholders(const IConnection& connection, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) text += ", ";
    text += connection.Placeholder(i);
  }
  return text;
}

void BindOptional(IStatement& statement, int position, const std::optional<int64_t>& value,
                  double scale) {
  if (value) {
    statement.BindDouble(position, static_cast<double>(*value) / scale);
  } else {
    statement.BindNull(position);
  }
}

void BindOptionalInt(IStatement& statement, int position, const std::optional<int>& value) {
  if (value) {
    statement.BindInt64(position, *value);
  } else {
    statement.BindNull(position);
  }
}

void BindText(IStatement& statement, int position, std::string_view text) {
  if (text.empty()) {
    statement.BindNull(position);
  } else {
    statement.BindText(position, text);
  }
}

// The first column of the first row as an integer; std::nullopt for no row or NULL.
// The statement is read to its end: a server connection takes no other statement before.
std::optional<int64_t> ScalarOf(IStatement& statement) {
  std::optional<int64_t> value;
  if (statement.Step() && statement.ValueClass(0) != TValueClass::vcNull) {
    value = statement.ColumnInt64(0);
  }
  while (statement.Step()) {
  }
  statement.Reset();
  return value;
}

std::string_view CodeKindName(TCodeKind kind) {
  switch (kind) {
    case TCodeKind::Participant:
      return "0150";
    case TCodeKind::Operation:
      return "0400";
    case TCodeKind::Observation:
      return "0460";
  }
  return "";
}

std::string_view LargestCodeSql(TCodeKind kind) {
  switch (kind) {
    case TCodeKind::Participant:
      return "select max(CODIGOPESSOA) from PESSOA where CODIGOEMPRESA = {}";
    case TCodeKind::Operation:
      return "select max(CODIGOOPERACAOFIS) from OPERACAOFIS where CODIGOEMPRESA = {}";
    case TCodeKind::Observation:
      return "select max(CODIGOOBS) from SPEDFIS0460 where CODIGOEMPRESA = {}";
  }
  return "";
}

// The first `count` characters of UTF-8 text (not bytes).
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t i = 0;
  while (i < text.size() && count > 0) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) ++i;
    --count;
  }
  return text.substr(0, i);
}

}  // namespace

std::string_view MovementSuffix(TMovement movement) {
  return movement == TMovement::Entrada ? "ENT" : "SAI";
}

struct TBookWriter::TStatements {
  std::unique_ptr<IStatement> Estab;
  std::unique_ptr<IStatement> Pessoa;
  std::unique_ptr<IStatement> Operacao;
  std::unique_ptr<IStatement> Observacao;
  std::unique_ptr<IStatement> Codigo;
  std::unique_ptr<IStatement> Document[2];
  std::unique_ptr<IStatement> Tax[2];
  std::unique_ptr<IStatement> Complementary[2];
};

// The rows of documents, tax lines and complementary entries per movement, for COPY.
struct TBookWriter::TCopies {
  std::vector<TCopyRows> Tables;
  TCopyRows& Document(TMovement m) { return Tables[static_cast<size_t>(m)]; }
  TCopyRows& Tax(TMovement m) { return Tables[2 + static_cast<size_t>(m)]; }
  TCopyRows& Complementary(TMovement m) { return Tables[4 + static_cast<size_t>(m)]; }
};

namespace {

constexpr size_t kCopyBatch = 65536;

std::vector<std::string> Columns(std::string_view list, std::string_view suffix) {
  std::vector<std::string> columns;
  std::string text = fmt::format(fmt::runtime(list), suffix);
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = text.find(',', start);
    std::string column = text.substr(start, comma == std::string::npos ? comma : comma - start);
    column.erase(0, column.find_first_not_of(' '));
    columns.push_back(column);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return columns;
}

constexpr std::string_view kDocumentColumns =
    "CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS{0}, DATALCTOFIS, NUMERONF, ESPECIENF, SERIENF, "
    "CODIGOPESSOA";
constexpr std::string_view kTaxColumns =
    "CODIGOEMPRESA, CHAVELCTOFIS{0}, CODIGOCFOP, CODIGOOPERACAOFIS, TIPOIMPOSTO, ALIQIMPOSTO, "
    "VALORCONTABIL, BASEIMPOSTO, VALORIMPOSTO";
constexpr std::string_view kComplementaryColumns =
    "CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS{0}, SEQ, DATALCTOFIS, CODIGOOPERACAOFIS, "
    "BASECALCULOCOMPL, ALIQCOMPL, VALORCOMPL, CODIGOCFOP, ALIQIMPOSTO, CODIGOOBS";

TCopyValue Value(const std::optional<int64_t>& value, double scale) {
  if (!value) return std::monostate{};
  return static_cast<double>(*value) / scale;
}

TCopyValue Value(const std::optional<int>& value) {
  if (!value) return std::monostate{};
  return static_cast<int64_t>(*value);
}

TCopyValue Text(std::string_view text) {
  if (text.empty()) return std::monostate{};
  return std::string(text);
}

}  // namespace

TBookWriter::TBookWriter(IConnection& connection)
    : connection_(connection), statements_(std::make_unique<TStatements>()) {
  if (!TakesCopy(connection)) return;
  copies_ = std::make_unique<TCopies>();
  for (const std::string_view columns : {kDocumentColumns, kTaxColumns, kComplementaryColumns}) {
    const std::string_view table = columns == kDocumentColumns ? ""
                                   : columns == kTaxColumns    ? "IMPOSTO"
                                                               : "COMPL";
    for (const TMovement movement : {TMovement::Entrada, TMovement::Saida}) {
      copies_->Tables.emplace_back(fmt::format("LCTOFIS{}{}", MovementSuffix(movement), table),
                                   Columns(columns, MovementSuffix(movement)));
    }
  }
}

void TBookWriter::Flush() {
  if (!copies_) return;
  for (TCopyRows& rows : copies_->Tables) rows.Flush(connection_);
}

void TBookWriter::FlushWhenFull() {
  for (const TCopyRows& rows : copies_->Tables) {
    if (rows.Rows() >= kCopyBatch) {
      Flush();
      return;
    }
  }
}

TBookWriter::~TBookWriter() = default;

void TBookWriter::PrepareDatabase(IConnection& connection, bool& new_book) {
  // A file's import touches the tax rows' index all over: 64 MiB of pages held instead of 2.
  if (connection.Dialect() == "sqlite") connection.ExecuteScript("PRAGMA cache_size = -65536;");
  new_book = !connection.TableExists("EMPRESA");
  if (new_book) {
    connection.ExecuteScript(SchemaTablesSQL(connection.Dialect()));
    WriteStandardTaxKinds(connection);
  } else if (!connection.TableExists(kTaxKindTable)) {
    // A book from before the tax kinds: the rows written here are of kinds 1, 2 and 3.
    connection.ExecuteScript(
        "CREATE TABLE IMPOSTO (TIPOIMPOSTO INTEGER NOT NULL PRIMARY KEY, NOMEIMPOSTO "
        "VARCHAR(100), SIGLAIMPOSTO VARCHAR(20));");
    WriteStandardTaxKinds(connection);
  }
  connection.ExecuteScript(kImportSchema);
}

void TBookWriter::FinishDatabase(IConnection& connection, bool new_book) {
  if (new_book) connection.ExecuteScript(SchemaIndexesSQL());
}

int TBookWriter::ResolveCompany(const TCompanyChoice& choice) {
  const std::string root = choice.Cnpj.substr(0, 8);
  auto statement = connection_.Prepare("select CODIGOEMPRESA, CNPJ from EMPRESA");
  std::vector<int> same_root;
  std::optional<std::string> requested_cnpj;
  int largest = 0;
  while (statement->Step()) {
    const int code = static_cast<int>(statement->ColumnInt64(0));
    const std::string cnpj = statement->ValueClass(1) == TValueClass::vcNull
                                 ? std::string()
                                 : DigitsOf(statement->ColumnText(1));
    largest = std::max(largest, code);
    if (cnpj.starts_with(root) && cnpj.size() >= 8) same_root.push_back(code);
    if (choice.Requested && code == *choice.Requested) requested_cnpj = cnpj;
  }
  if (choice.Requested) {
    if (requested_cnpj && !requested_cnpj->empty() && !requested_cnpj->starts_with(root)) {
      throw EImportError(fmt::format(
          "--company {}: a empresa {} do banco tem o CNPJ {}, de outra raiz que a do arquivo ({})",
          *choice.Requested, *choice.Requested, *requested_cnpj, choice.Cnpj));
    }
    company_ = *choice.Requested;
  } else if (same_root.size() > 1) {
    throw EImportError(fmt::format(
        "o banco tem {} empresas com a raiz de CNPJ {} (códigos {}): escolha uma com --company",
        same_root.size(), root, fmt::join(same_root, ", ")));
  } else if (same_root.size() == 1) {
    company_ = same_root.front();
    return company_;
  } else {
    company_ = largest + 1;
  }
  if (!requested_cnpj) {
    auto insert = connection_.Prepare(
        fmt::format("insert into EMPRESA (CODIGOEMPRESA, NOMEEMPRESA, CNPJ) values ({})",
                    Placeholders(connection_, 3)));
    insert->BindInt64(0, company_);
    BindText(*insert, 1, FirstCharacters(choice.Name, 100));
    insert->BindText(2, choice.Cnpj);
    insert->Execute();
  }
  return company_;
}

void TBookWriter::PutEstablishment(int code, std::string_view name, std::string_view state,
                                   std::string_view cnpj) {
  IStatement& s = PreparedOnce(connection_, statements_->Estab, [&] {
    return fmt::format(
        "insert into ESTAB (CODIGOEMPRESA, CODIGOESTAB, APELIDOESTAB, NOMEESTAB, SIGLAESTADO, "
        "CNPJ) values ({}) on conflict (CODIGOEMPRESA, CODIGOESTAB) do update set NOMEESTAB = "
        "excluded.NOMEESTAB, SIGLAESTADO = excluded.SIGLAESTADO, CNPJ = excluded.CNPJ",
        Placeholders(connection_, 6));
  });
  s.BindInt64(0, company_);
  s.BindInt64(1, code);
  BindText(s, 2, FirstCharacters(name, 30));
  BindText(s, 3, FirstCharacters(name, 100));
  BindText(s, 4, state);
  BindText(s, 5, cnpj);
  s.Execute();
}

std::optional<int> TBookWriter::KnownCode(TCodeKind kind, std::string_view text) const {
  const auto found = codes_.find(std::make_pair(kind, std::string(text)));
  return found == codes_.end() ? std::nullopt : std::optional<int>(found->second);
}

int TBookWriter::MapCode(TCodeKind kind, std::string_view text) {
  if (!largest_code_.contains(kind)) {
    auto mapped = connection_.Prepare(
        fmt::format("select CODIGOTEXTO, CODIGO from IMPORTACAOCODIGO where CODIGOEMPRESA = {} and "
                    "TIPOCODIGO = {}",
                    connection_.Placeholder(1), connection_.Placeholder(2)));
    mapped->BindInt64(0, company_);
    mapped->BindText(1, CodeKindName(kind));
    int largest = 0;
    while (mapped->Step()) {
      const int code = static_cast<int>(mapped->ColumnInt64(1));
      codes_.emplace(std::make_pair(kind, std::string(mapped->ColumnText(0))), code);
      largest = std::max(largest, code);
    }
    auto table = connection_.Prepare(
        fmt::format(fmt::runtime(LargestCodeSql(kind)), connection_.Placeholder(1)));
    table->BindInt64(0, company_);
    largest = std::max<int>(largest, static_cast<int>(ScalarOf(*table).value_or(0)));
    largest_code_[kind] = largest;
  }
  if (const std::optional<int> known = KnownCode(kind, text)) return *known;
  const int code = ++largest_code_[kind];
  codes_.emplace(std::make_pair(kind, std::string(text)), code);
  IStatement& s = PreparedOnce(connection_, statements_->Codigo, [&] {
    return fmt::format(
        "insert into IMPORTACAOCODIGO (CODIGOEMPRESA, TIPOCODIGO, CODIGOTEXTO, "
        "CODIGO) values ({})",
        Placeholders(connection_, 4));
  });
  s.BindInt64(0, company_);
  s.BindText(1, CodeKindName(kind));
  s.BindText(2, text);
  s.BindInt64(3, code);
  s.Execute();
  return code;
}

void TBookWriter::PutParticipant(int code, std::string_view name, std::string_view state) {
  IStatement& s = PreparedOnce(connection_, statements_->Pessoa, [&] {
    return fmt::format(
        "insert into PESSOA (CODIGOEMPRESA, CODIGOPESSOA, NOMEPESSOA, SIGLAESTADO) values ({}) "
        "on conflict (CODIGOEMPRESA, CODIGOPESSOA) do update set NOMEPESSOA = "
        "excluded.NOMEPESSOA, SIGLAESTADO = excluded.SIGLAESTADO",
        Placeholders(connection_, 4));
  });
  s.BindInt64(0, company_);
  s.BindInt64(1, code);
  BindText(s, 2, FirstCharacters(name, 100));
  BindText(s, 3, state);
  s.Execute();
}

void TBookWriter::PutOperation(int code, std::string_view description) {
  IStatement& s = PreparedOnce(connection_, statements_->Operacao, [&] {
    return fmt::format(
        "insert into OPERACAOFIS (CODIGOEMPRESA, CODIGOOPERACAOFIS, DESCROPERACAOFIS) values "
        "({}) on conflict (CODIGOEMPRESA, CODIGOOPERACAOFIS) do update set DESCROPERACAOFIS = "
        "excluded.DESCROPERACAOFIS",
        Placeholders(connection_, 3));
  });
  s.BindInt64(0, company_);
  s.BindInt64(1, code);
  BindText(s, 2, FirstCharacters(description, 100));
  s.Execute();
}

void TBookWriter::PutObservation(int code, std::string_view text) {
  IStatement& s = PreparedOnce(connection_, statements_->Observacao, [&] {
    return fmt::format(
        "insert into SPEDFIS0460 (CODIGOEMPRESA, CODIGOOBS, DESCROBS) values ({}) on conflict "
        "(CODIGOEMPRESA, CODIGOOBS) do update set DESCROBS = excluded.DESCROBS",
        Placeholders(connection_, 3));
  });
  s.BindInt64(0, company_);
  s.BindInt64(1, code);
  BindText(s, 2, FirstCharacters(text, 255));
  s.Execute();
}

int64_t TBookWriter::NextKey(TMovement movement) {
  const auto m = static_cast<size_t>(movement);
  if (!next_key_[m]) {
    auto largest = connection_.Prepare(
        fmt::format("select max(CHAVELCTOFIS{0}) from LCTOFIS{0} where CODIGOEMPRESA = {1}",
                    MovementSuffix(movement), connection_.Placeholder(1)));
    largest->BindInt64(0, company_);
    next_key_[m] = ScalarOf(*largest).value_or(0) + 1;
  }
  if (!first_key_[m]) first_key_[m] = *next_key_[m];
  return (*next_key_[m])++;
}

std::optional<int64_t> TBookWriter::FirstKey(TMovement movement) const {
  return first_key_[static_cast<size_t>(movement)];
}

std::optional<int64_t> TBookWriter::LastKey(TMovement movement) const {
  const auto m = static_cast<size_t>(movement);
  if (!first_key_[m]) return std::nullopt;
  return *next_key_[m] - 1;
}

int64_t TBookWriter::InsertDocument(const TDocumentRow& document) {
  const auto m = static_cast<size_t>(document.Movement);
  if (copies_) {
    const int64_t key = NextKey(document.Movement);
    copies_->Document(document.Movement)
        .Add(int64_t{company_}, int64_t{document.Establishment}, key, document.Day.Iso(),
             document.Number ? TCopyValue(*document.Number) : TCopyValue(),
             Text(FirstCharacters(document.Species, 10)), Text(FirstCharacters(document.Series, 5)),
             Value(document.Participant));
    FlushWhenFull();
    return key;
  }
  IStatement& s = PreparedOnce(connection_, statements_->Document[m], [&] {
    return fmt::format(
        "insert into LCTOFIS{0} (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS{0}, DATALCTOFIS, "
        "NUMERONF, ESPECIENF, SERIENF, CODIGOPESSOA) values ({1})",
        MovementSuffix(document.Movement), Placeholders(connection_, 8));
  });
  const int64_t key = NextKey(document.Movement);
  s.BindInt64(0, company_);
  s.BindInt64(1, document.Establishment);
  s.BindInt64(2, key);
  s.BindText(3, document.Day.Iso());
  if (document.Number) {
    s.BindInt64(4, *document.Number);
  } else {
    s.BindNull(4);
  }
  BindText(s, 5, FirstCharacters(document.Species, 10));
  BindText(s, 6, FirstCharacters(document.Series, 5));
  BindOptionalInt(s, 7, document.Participant);
  s.Execute();
  return key;
}

void TBookWriter::InsertTaxRow(TMovement movement, int64_t key, const TTaxRow& row) {
  const auto m = static_cast<size_t>(movement);
  cfops_.insert(row.Cfop);
  if (copies_) {
    copies_->Tax(movement).Add(int64_t{company_}, key, int64_t{row.Cfop}, Value(row.Operation),
                               int64_t{row.TaxKind}, Value(row.Rate, 100.0),
                               Value(row.Value, 100.0), Value(row.Base, 100.0),
                               Value(row.Tax, 100.0));
    FlushWhenFull();
    return;
  }
  IStatement& s = PreparedOnce(connection_, statements_->Tax[m], [&] {
    return fmt::format(
        "insert into LCTOFIS{0}IMPOSTO (CODIGOEMPRESA, CHAVELCTOFIS{0}, CODIGOCFOP, "
        "CODIGOOPERACAOFIS, TIPOIMPOSTO, ALIQIMPOSTO, VALORCONTABIL, BASEIMPOSTO, "
        "VALORIMPOSTO) values ({1})",
        MovementSuffix(movement), Placeholders(connection_, 9));
  });
  s.BindInt64(0, company_);
  s.BindInt64(1, key);
  s.BindInt64(2, row.Cfop);
  BindOptionalInt(s, 3, row.Operation);
  s.BindInt64(4, row.TaxKind);
  BindOptional(s, 5, row.Rate, 100.0);
  BindOptional(s, 6, row.Value, 100.0);
  BindOptional(s, 7, row.Base, 100.0);
  BindOptional(s, 8, row.Tax, 100.0);
  s.Execute();
}

void TBookWriter::InsertComplementary(TMovement movement, int64_t key, const TDocumentRow& document,
                                      const TComplementaryRow& row) {
  const auto m = static_cast<size_t>(movement);
  if (copies_) {
    copies_->Complementary(movement).Add(int64_t{company_}, int64_t{document.Establishment}, key,
                                         int64_t{row.Seq}, document.Day.Iso(), Value(row.Operation),
                                         Value(row.Base, 100.0), Value(row.LineRate, 100.0),
                                         Value(row.Tax, 100.0), int64_t{row.Cfop},
                                         Value(row.Rate, 100.0), Value(row.Observation));
    FlushWhenFull();
    return;
  }
  IStatement& s = PreparedOnce(connection_, statements_->Complementary[m], [&] {
    return fmt::format(
        "insert into LCTOFIS{0}COMPL (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS{0}, SEQ, "
        "DATALCTOFIS, CODIGOOPERACAOFIS, BASECALCULOCOMPL, ALIQCOMPL, VALORCOMPL, CODIGOCFOP, "
        "ALIQIMPOSTO, CODIGOOBS) values ({1})",
        MovementSuffix(movement), Placeholders(connection_, 12));
  });
  s.BindInt64(0, company_);
  s.BindInt64(1, document.Establishment);
  s.BindInt64(2, key);
  s.BindInt64(3, row.Seq);
  s.BindText(4, document.Day.Iso());
  BindOptionalInt(s, 5, row.Operation);
  BindOptional(s, 6, row.Base, 100.0);
  BindOptional(s, 7, row.LineRate, 100.0);
  BindOptional(s, 8, row.Tax, 100.0);
  s.BindInt64(9, row.Cfop);
  BindOptional(s, 10, row.Rate, 100.0);
  BindOptionalInt(s, 11, row.Observation);
  s.Execute();
}

void TBookWriter::FillCfopDescriptions() {
  auto statement = connection_.Prepare(fmt::format(
      "insert into CFOP (CODIGOCFOP, DESCRCFOP) values ({}) on conflict (CODIGOCFOP) do update "
      "set DESCRCFOP = excluded.DESCRCFOP where CFOP.DESCRCFOP is null",
      Placeholders(connection_, 2)));
  for (int cfop : cfops_) {
    const std::string_view description = CfopDescription(cfop);
    if (description.empty()) continue;
    statement->BindInt64(0, cfop);
    statement->BindText(1, description);
    statement->Execute();
  }
}

void TBookWriter::DeleteTaxRows(TMovement movement, int64_t key) {
  for (const std::string_view table : {"IMPOSTO", "COMPL"}) {
    auto statement = connection_.Prepare(fmt::format(
        "delete from LCTOFIS{0}{1} where CODIGOEMPRESA = {2} and CHAVELCTOFIS{0} = {3}",
        MovementSuffix(movement), table, connection_.Placeholder(1), connection_.Placeholder(2)));
    statement->BindInt64(0, company_);
    statement->BindInt64(1, key);
    statement->Execute();
  }
}

void TBookWriter::DeleteDocuments(TMovement movement, int64_t first, int64_t last) {
  for (const std::string_view table : {"IMPOSTO", "COMPL", ""}) {
    auto statement = connection_.Prepare(fmt::format(
        "delete from LCTOFIS{0}{1} where CODIGOEMPRESA = {2} and CHAVELCTOFIS{0} between {3} "
        "and {4}",
        MovementSuffix(movement), table, connection_.Placeholder(1), connection_.Placeholder(2),
        connection_.Placeholder(3)));
    statement->BindInt64(0, company_);
    statement->BindInt64(1, first);
    statement->BindInt64(2, last);
    statement->Execute();
  }
}

}  // namespace nrw::book
