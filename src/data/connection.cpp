#include "nrw/data/connection.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "data/record_loader.h"
#include "data/result_cell.h"
#include "nrw/data/odbc_connection.h"
#include "nrw/data/postgresql_connection.h"
#include "nrw/data/server_url.h"
#include "nrw/data/sqlite_connection.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

// ---------------------------------------------------------------------------------------------
// Statements and connections: the parts every dialect shares.

void IStatement::Bind(int position, const Variant& value) {
  switch (value.VarType()) {
    case TVarType::varNull:
      BindNull(position);
      break;
    case TVarType::varBoolean:
      BindBoolean(position, value.AsBoolean());
      break;
    case TVarType::varInteger:
    case TVarType::varInt64:
      BindInt64(position, value.AsInt64());
      break;
    case TVarType::varDouble:
      BindDouble(position, value.AsDouble());
      break;
    case TVarType::varString:
      BindText(position, std::get<std::string>(value.Raw()));
      break;
    case TVarType::varDate:
      BindDate(position, value.AsDateTime());
      break;
  }
}

void IStatement::BindBoolean(int position, bool value) {
  BindInt64(position, value ? 1 : 0);
}

void IStatement::BindDate(int position, TDateTime value) {
  BindText(position, DateToISO(value));
}

void IStatement::BindAll(const TVariantArray& values) {
  if (static_cast<int>(values.size()) != ParamCount()) {
    throw EDatabaseError(
        fmt::format("O comando espera {} parâmetro(s), mas recebeu {} valor(es). Comando: {}",
                    ParamCount(), values.size(), FirstLineOf(Sql())));
  }
  for (size_t i = 0; i < values.size(); ++i) Bind(static_cast<int>(i), values[i]);
}

void IStatement::Execute() {
  while (Step()) {
  }
  Reset();
}

TCellView IStatement::Value(int column) const {
  TCellView cell;
  cell.Class = ValueClass(column);
  switch (cell.Class) {
    case TValueClass::vcNull:
      break;
    case TValueClass::vcInteger:
      cell.Integer = ColumnInt64(column);
      break;
    case TValueClass::vcFloat:
      cell.Float = ColumnDouble(column);
      break;
    case TValueClass::vcText:
    case TValueClass::vcBlob:
      cell.Text = ColumnText(column);
      break;
  }
  return cell;
}

void IConnection::Execute(std::string_view sql, const TVariantArray& params) {
  const auto statement = Prepare(sql);
  statement->BindAll(params);
  statement->Execute();
}

void IConnection::Query(std::string_view sql, const TVariantArray& params, TDataSet& dataset,
                        int limit) {
  const auto statement = Prepare(sql);
  statement->BindAll(params);
  LoadRows(*statement, dataset, limit);
}

namespace {

// A statement written on one long line would fill a message: its start tells which one it is.
constexpr size_t kMaxLineShown = 100;

std::string ShortenedLine(const std::string& line) {
  if (line.size() <= kMaxLineShown) return line;
  size_t cut = kMaxLineShown;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return line.substr(0, cut) + "…";
}

}  // namespace

std::string FirstLineOf(std::string_view sql) {
  std::string_view rest = sql;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string line = Trim(rest.substr(0, end));
    if (!line.empty()) return ShortenedLine(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Declared column types.

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string AsciiUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace

TFieldType FieldTypeOfDeclaration(std::string_view declared_type) {
  const std::string type = AsciiUpper(TrimView(declared_type));
  if (type.empty()) return TFieldType::ftUnknown;
  // Order matters: "DATETIME" contains "DATE", "BIGINT" contains "INT", "POINT" contains "INT".
  if (Contains(type, "DATETIME") || Contains(type, "TIMESTAMP")) return TFieldType::ftDateTime;
  if (type.starts_with("DATE")) return TFieldType::ftDate;
  if (Contains(type, "BOOL")) return TFieldType::ftBoolean;
  if (Contains(type, "BIGINT") || type.starts_with("INT8")) return TFieldType::ftLargeint;
  if (Contains(type, "CHAR") || Contains(type, "TEXT") || Contains(type, "CLOB")) {
    return TFieldType::ftString;
  }
  if (Contains(type, "INT")) return TFieldType::ftInteger;
  if (Contains(type, "DEC") || Contains(type, "NUMERIC") || Contains(type, "REAL") ||
      Contains(type, "DOUB") || Contains(type, "FLOA") || Contains(type, "MONEY")) {
    return TFieldType::ftFloat;
  }
  return TFieldType::ftString;
}

// ---------------------------------------------------------------------------------------------
// Result rows into a dataset.

namespace {

TCellView ReadCell(const IStatement& statement, int column) {
  return statement.Value(column);
}

TCell CopyCell(const TCellView& view) {
  return {view.Class, view.Integer, view.Float, std::string(view.Text)};
}

TFieldType KindOfValue(TValueClass value_class) {
  switch (value_class) {
    case TValueClass::vcInteger:
      return TFieldType::ftLargeint;
    case TValueClass::vcFloat:
      return TFieldType::ftFloat;
    default:
      return TFieldType::ftString;
  }
}

[[noreturn]] void RaiseNotADate(const TDataSet& dataset, int column, const TCellView& cell) {
  const std::string value = cell.Class == TValueClass::vcText      ? std::string(cell.Text)
                            : cell.Class == TValueClass::vcInteger ? std::to_string(cell.Integer)
                                                                   : fmt::format("{}", cell.Float);
  throw EConvertError(fmt::format("Valor '{}' da coluna {} não é uma data (AAAA-MM-DD)", value,
                                  dataset.Fields(column).FieldName()));
}

// Result rows repeat their dates (a day's documents come together), so the last text read is
// remembered with its value.
bool ParseISODate(std::string_view text, TDateTime& date) {
  thread_local std::string last_text;
  thread_local TDateTime last_date;
  if (!text.empty() && text == last_text) {
    date = last_date;
    return true;
  }
  if (!TryISOToDate(text, date)) return false;
  last_text.assign(text);
  last_date = date;
  return true;
}

void PutCell(TRecordLoader& loader, const TDataSet& dataset, int column, TFieldType kind,
             const TCellView& cell) {
  if (cell.Class == TValueClass::vcNull) {
    loader.SetNull(column);
    return;
  }
  if (kind == TFieldType::ftDate || kind == TFieldType::ftDateTime) {
    TDateTime date;
    if (cell.Class != TValueClass::vcText || !ParseISODate(cell.Text, date)) {
      RaiseNotADate(dataset, column, cell);
    }
    loader.SetDateTime(column, date);
    return;
  }
  if (kind == TFieldType::ftBoolean && cell.Class == TValueClass::vcInteger) {
    loader.SetBoolean(column, cell.Integer != 0);
    return;
  }
  switch (cell.Class) {
    case TValueClass::vcInteger:
      loader.SetInteger(column, cell.Integer);
      break;
    case TValueClass::vcFloat:
      loader.SetFloat(column, cell.Float);
      break;
    default:
      loader.SetString(column, cell.Text);
      break;
  }
}

// A result column's name, made unique within the dataset the way a join's "select *" needs.
std::string UniqueFieldName(const TFieldDefs& defs, std::string name) {
  if (name.empty()) name = "COLUNA";
  if (defs.IndexOf(name) < 0) return name;
  for (int suffix = 1;; ++suffix) {
    std::string candidate = fmt::format("{}_{}", name, suffix);
    if (defs.IndexOf(candidate) < 0) return candidate;
  }
}

// Steps rows until every column without a declared type has shown a non-null value (or the
// rows run out); the rows read on the way are kept to be loaded first.
std::vector<std::vector<TCell>> ResolveKinds(IStatement& statement, std::vector<TFieldType>& kinds,
                                             int limit, bool& exhausted) {
  std::vector<std::vector<TCell>> buffered;
  exhausted = false;
  auto unresolved = [&kinds] {
    for (const TFieldType kind : kinds) {
      if (kind == TFieldType::ftUnknown) return true;
    }
    return false;
  };
  while (unresolved() && (limit < 0 || static_cast<int>(buffered.size()) < limit)) {
    if (!statement.Step()) {
      exhausted = true;
      break;
    }
    std::vector<TCell>& row = buffered.emplace_back();
    for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
      const TCellView cell = ReadCell(statement, c);
      if (kinds[c] == TFieldType::ftUnknown && cell.Class != TValueClass::vcNull) {
        kinds[c] = KindOfValue(cell.Class);
      }
      row.push_back(CopyCell(cell));
    }
  }
  for (TFieldType& kind : kinds) {
    if (kind == TFieldType::ftUnknown) kind = TFieldType::ftString;
  }
  return buffered;
}

void DefineFields(const IStatement& statement, TDataSet& dataset,
                  const std::vector<TFieldType>& kinds) {
  TFieldDefs& defs = dataset.FieldDefs();
  defs.Clear();
  for (int c = 0; c < static_cast<int>(kinds.size()); ++c) {
    defs.Add(UniqueFieldName(defs, statement.ColumnName(c)), kinds[c]);
  }
  dataset.CreateDataSet();
}

}  // namespace

void LoadColumn(const IStatement& statement, int column, TRecordLoader& loader,
                const TDataSet& dataset, int target, TFieldType kind) {
  PutCell(loader, dataset, target, kind, ReadCell(statement, column));
}

int LoadRows(IStatement& statement, TDataSet& dataset, int limit) {
  const int columns = statement.ColumnCount();
  std::vector<std::vector<TCell>> buffered;
  bool exhausted = false;
  std::vector<TFieldType> kinds(columns);
  if (!dataset.Active()) {
    for (int c = 0; c < columns; ++c) kinds[c] = statement.DeclaredType(c);
    buffered = ResolveKinds(statement, kinds, limit, exhausted);
    DefineFields(statement, dataset, kinds);
  } else {
    if (dataset.FieldCount() != columns) {
      throw EDatabaseError(fmt::format(
          "O resultado tem {} coluna(s), mas o conjunto de dados {} tem {} campo(s). Comando: {}",
          columns, dataset.Name(), dataset.FieldCount(), FirstLineOf(statement.Sql())));
    }
    for (int c = 0; c < columns; ++c) kinds[c] = dataset.Fields(c).DataType();
  }

  TRecordLoader loader(dataset);
  int rows = 0;
  for (const auto& row : buffered) {
    for (int c = 0; c < columns; ++c) PutCell(loader, dataset, c, kinds[c], row[c].View());
    loader.Post();
    ++rows;
  }
  if (!exhausted) {
    while ((limit < 0 || rows < limit) && statement.Step()) {
      for (int c = 0; c < columns; ++c) {
        PutCell(loader, dataset, c, kinds[c], ReadCell(statement, c));
      }
      loader.Post();
      ++rows;
    }
  }
  loader.Finish();
  statement.Reset();
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Opening connections and the run's default connection.

bool IsOdbcTarget(std::string_view text) {
  return text.size() >= 5 && SameText(text.substr(0, 5), "odbc:");
}

std::string ShownTarget(std::string_view url_or_path) {
  if (IsOdbcTarget(url_or_path)) {
    return std::string(url_or_path.substr(0, 5)) + MaskConnectionString(url_or_path.substr(5));
  }
  if (IsServerUrl(url_or_path)) return RedactServerUrl(url_or_path);
  return std::string(url_or_path);
}

namespace {

IConnection*& DefaultConnectionSlot() {
  static IConnection* connection = nullptr;
  return connection;
}

}  // namespace

std::unique_ptr<IConnection> OpenConnection(std::string_view url_or_path, bool read_only) {
  const std::string target = Trim(url_or_path);
  if (target.empty()) throw EDatabaseError("Nenhum banco de dados foi informado.");
  if (IsOdbcTarget(target)) {
    return std::make_unique<TOdbcConnection>(std::string_view(target).substr(5), read_only);
  }
  if (IsServerUrl(target)) return OpenPostgreSQLDatabase(target, read_only);
  return OpenSQLiteDatabase(target, read_only);
}

void SetDefaultConnection(IConnection* connection) {
  DefaultConnectionSlot() = connection;
}

IConnection* FindDefaultConnection() {
  return DefaultConnectionSlot();
}

IConnection& DefaultConnection() {
  IConnection* connection = DefaultConnectionSlot();
  if (connection == nullptr) {
    throw EDatabaseError("Nenhuma conexão com o banco de dados está aberta.");
  }
  return *connection;
}

// ---------------------------------------------------------------------------------------------

TTransaction::TTransaction(IConnection& connection) : connection_(connection) {
  connection_.BeginTransaction();
}

TTransaction::~TTransaction() {
  if (!open_) return;
  try {
    connection_.Rollback();
  } catch (...) {
    // A failed rollback leaves nothing more to undo here; the original error matters more.
  }
}

void TTransaction::Commit() {
  open_ = false;
  connection_.Commit();
}

}  // namespace nrw
