#include "nrw/data/odbc_connection.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "data/named_params.h"
#include "data/odbc_api.h"
#include "data/odbc_text.h"
#include "data/result_cell.h"
#include "nrw/data/server_url.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

// ---------------------------------------------------------------------------------------------
// Handles and errors.

namespace {

// An ODBC handle, freed with its owner.
class THandle {
 public:
  THandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
      handle_ = SQL_NULL_HANDLE;
      throw EDatabaseError("Não foi possível iniciar o acesso ODBC (gerenciador de drivers).");
    }
  }
  ~THandle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;

  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

[[noreturn]] void RaiseDriverError(const THandle& handle, std::string_view sql) {
  std::string message = odbc::Diagnostics(handle.Type(), handle.Get());
  if (message.empty()) message = "erro sem descrição do driver";
  throw EDatabaseError(
      fmt::format("Erro do banco de dados: {}. Comando: {}", message, FirstLineOf(sql)));
}

bool IsCharacterType(SQLLEN type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

TFieldType FieldTypeOfSqlType(SQLLEN type) {
  switch (type) {
    case SQL_BIT:
      return TFieldType::ftBoolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
      return TFieldType::ftInteger;
    case SQL_BIGINT:
      return TFieldType::ftLargeint;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return TFieldType::ftFloat;
    case SQL_TYPE_DATE:
      return TFieldType::ftDate;
    case SQL_TYPE_TIMESTAMP:
      return TFieldType::ftDateTime;
    default:
      return TFieldType::ftString;
  }
}

// ---------------------------------------------------------------------------------------------
// Markers: "?NNN" (and bare "?") into ODBC's plain "?", each remembering its parameter.

struct TMarkedSql {
  std::string Text;
  std::vector<int> Parameters;  // per marker, the 0-based parameter it takes
  int Count = 0;                // distinct parameters
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Markers inside quotes stay text.
TMarkedSql TranslateMarkers(std::string_view sql) {
  TMarkedSql result;
  result.Text.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const size_t skipped = SkipQuotedOrComment(sql, i);
    if (skipped != i) {
      // Comments go: a driver that counts the markers itself may count those inside them.
      const bool comment = sql[i] == '-' || sql[i] == '/';
      result.Text.append(comment ? std::string_view(" ") : sql.substr(i, skipped - i));
      i = skipped;
      continue;
    }
    if (sql[i] != '?') {
      result.Text.push_back(sql[i++]);
      continue;
    }
    size_t end = i + 1;
    while (end < sql.size() && IsDigit(sql[end])) ++end;
    int number = result.Count + 1;
    if (end > i + 1) {
      std::from_chars(sql.data() + i + 1, sql.data() + end, number);
      if (number < 1) {
        throw EDatabaseError(fmt::format("Parâmetro inválido '{}'. Comando: {}",
                                         sql.substr(i, end - i), FirstLineOf(sql)));
      }
    }
    result.Parameters.push_back(number - 1);
    result.Count = std::max(result.Count, number);
    result.Text.push_back('?');
    i = end;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Statements.

// How the values of a result column are read.
// TextByForm: SQLite keeps a value of a column without text affinity (NUM, from a "create table
// as select") as a number when it reads as one; its driver hands over only the text, so the
// form tells the kind the value has in the database.
enum class TFetch { Unsettled, Integer, Float, Text, TextByForm };

TFetch FetchOf(TFieldType kind) {
  switch (kind) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
      return TFetch::Integer;
    case TFieldType::ftFloat:
      return TFetch::Float;
    case TFieldType::ftUnknown:
      return TFetch::Unsettled;
    default:
      return TFetch::Text;
  }
}

// SQLite's rule for a declared type's text affinity.
bool HasTextAffinity(std::string_view type_name) {
  const std::string type = UpperCase(type_name);
  return type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
         type.find("TEXT") != std::string::npos;
}

struct TColumn {
  std::string Name;
  TFieldType Declared = TFieldType::ftUnknown;
  TFetch Fetch = TFetch::Unsettled;
};

// One parameter's value, where SQLBindParameter points to.
struct TParameter {
  SQLSMALLINT CType = SQL_C_CHAR;
  SQLSMALLINT SqlType = SQL_VARCHAR;
  SQLULEN ColumnSize = 1;
  SQLBIGINT Integer = 0;
  double Float = 0.0;
  SQL_DATE_STRUCT Date{};
  SQL_TIMESTAMP_STRUCT Timestamp{};
  odbc::TTextParameter Text;
  SQLLEN Indicator = SQL_NULL_DATA;
};

// A text whose form is a whole number or a decimal one, for an expression whose first rows
// were null: SQLite's driver types such a column by its first row only.
TValueClass ClassOfText(std::string_view text, int64_t& integer, double& real) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  if (text.empty()) return TValueClass::vcText;
  if (const auto [at, error] = std::from_chars(begin, end, integer);
      error == std::errc() && at == end) {
    return TValueClass::vcInteger;
  }
  if (const auto [at, error] = std::from_chars(begin, end, real, std::chars_format::general);
      error == std::errc() && at == end && std::isfinite(real)) {
    return TValueClass::vcFloat;
  }
  return TValueClass::vcText;
}

class TOdbcStatement final : public IStatement {
 public:
  TOdbcStatement(SQLHDBC connection, std::string sql, std::string_view dialect)
      : handle_(SQL_HANDLE_STMT, connection), sql_(std::move(sql)), sqlite_(dialect == "sqlite") {
    TMarkedSql marked = TranslateMarkers(sql_);
    markers_ = std::move(marked.Parameters);
    parameters_.resize(static_cast<size_t>(marked.Count));
    if (!SQL_SUCCEEDED(odbc::Prepare(Handle(), marked.Text))) RaiseDriverError(handle_, sql_);
    DescribeColumns();
    for (int p = 0; p < ParamCount(); ++p) BindNull(p);
  }

  const std::string& Sql() const override { return sql_; }
  int ParamCount() const override { return static_cast<int>(parameters_.size()); }

  void BindNull(int position) override {
    TParameter& p = Parameter(position);
    p.Text.Assign({});
    p.CType = p.Text.CType();
    p.SqlType = p.Text.SqlType();
    p.ColumnSize = 1;
    p.Indicator = SQL_NULL_DATA;
    BindMarkers(position, p.Text.Data(), 0);
  }
  void BindInt64(int position, int64_t value) override {
    TParameter& p = Parameter(position);
    p.Integer = value;
    p.CType = SQL_C_SBIGINT;
    p.SqlType = SQL_BIGINT;
    p.ColumnSize = 19;
    p.Indicator = 0;
    BindMarkers(position, &p.Integer, 0);
  }
  void BindDouble(int position, double value) override {
    if (std::isnan(value)) {
      throw EDatabaseError(
          fmt::format("Valor NaN no parâmetro {}. Comando: {}", position + 1, FirstLineOf(sql_)));
    }
    TParameter& p = Parameter(position);
    p.Float = value;
    p.CType = SQL_C_DOUBLE;
    p.SqlType = SQL_DOUBLE;
    p.ColumnSize = 15;
    p.Indicator = 0;
    BindMarkers(position, &p.Float, 0);
  }
  void BindText(int position, std::string_view value) override {
    TParameter& p = Parameter(position);
    p.Text.Assign(value);
    p.CType = p.Text.CType();
    p.SqlType = p.Text.SqlType();
    p.ColumnSize = p.Text.ColumnSize();
    p.Indicator = *p.Text.ByteLength();
    BindMarkers(position, p.Text.Data(), *p.Text.ByteLength());
  }

  bool Step() override {
    if (executed_ && rebound_ && rows_ == 0) Reset();
    if (!executed_) Execute();
    if (columns_.empty()) return false;
    const SQLRETURN rc = SQLFetch(Handle());
    if (rc == SQL_NO_DATA) return false;
    if (!SQL_SUCCEEDED(rc)) RaiseAndClose();
    ReadRow();
    ++rows_;
    return true;
  }
  void Reset() override {
    SQLFreeStmt(Handle(), SQL_CLOSE);
    executed_ = false;
  }

  // A driver that leaves the compiling to the execution (SQLite's, for what does not start
  // with "select") tells the columns only then: the statement runs with the values bound so
  // far, and again at Step when a value changed since.
  int ColumnCount() const override {
    if (columns_.empty() && !executed_) const_cast<TOdbcStatement*>(this)->Execute();
    return static_cast<int>(columns_.size());
  }
  std::string ColumnName(int column) const override { return columns_.at(column).Name; }
  TFieldType DeclaredType(int column) const override { return columns_.at(column).Declared; }
  TValueClass ValueClass(int column) const override { return cells_.at(column).Class; }
  int64_t ColumnInt64(int column) const override {
    const TCell& cell = cells_.at(column);
    return cell.Class == TValueClass::vcFloat ? static_cast<int64_t>(cell.Float) : cell.Integer;
  }
  double ColumnDouble(int column) const override {
    const TCell& cell = cells_.at(column);
    return cell.Class == TValueClass::vcInteger ? static_cast<double>(cell.Integer) : cell.Float;
  }
  // A number read as a number gives its text too, as the other connections do: a count read
  // as text must not come back empty.
  std::string_view ColumnText(int column) const override {
    TCell& cell = cells_.at(column);
    if (!text_formed_.at(column)) {
      cell.Text = cell.Class == TValueClass::vcInteger ? std::to_string(cell.Integer)
                                                       : fmt::format("{}", cell.Float);
      text_formed_[column] = true;
    }
    return cell.Text;
  }

 private:
  SQLHSTMT Handle() const { return handle_.Get(); }

  TParameter& Parameter(int position) {
    if (position < 0 || position >= ParamCount()) {
      throw EDatabaseError(fmt::format("O comando não tem o parâmetro {}. Comando: {}",
                                       position + 1, FirstLineOf(sql_)));
    }
    return parameters_[static_cast<size_t>(position)];
  }

  void BindDate(int position, TDateTime value) override {
    // SQLite keeps dates as ISO text: bound so, they compare as the SQLite connection's do.
    if (sqlite_) {
      BindText(position, DateToISO(value));
      return;
    }
    TParameter& p = Parameter(position);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, millisecond);
    p.Indicator = 0;
    if (hour == 0 && minute == 0 && second == 0 && millisecond == 0) {
      p.Date = {static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                static_cast<SQLUSMALLINT>(day)};
      p.CType = SQL_C_TYPE_DATE;
      p.SqlType = SQL_TYPE_DATE;
      p.ColumnSize = 10;
      BindMarkers(position, &p.Date, 0);
      return;
    }
    p.Timestamp = {static_cast<SQLSMALLINT>(year),
                   static_cast<SQLUSMALLINT>(month),
                   static_cast<SQLUSMALLINT>(day),
                   static_cast<SQLUSMALLINT>(hour),
                   static_cast<SQLUSMALLINT>(minute),
                   static_cast<SQLUSMALLINT>(second),
                   0};
    p.CType = SQL_C_TYPE_TIMESTAMP;
    p.SqlType = SQL_TYPE_TIMESTAMP;
    p.ColumnSize = 19;
    BindMarkers(position, &p.Timestamp, 0);
  }

  void BindMarkers(int position, SQLPOINTER data, SQLLEN buffer_length) {
    rebound_ = executed_;
    TParameter& p = parameters_[static_cast<size_t>(position)];
    for (size_t marker = 0; marker < markers_.size(); ++marker) {
      if (markers_[marker] != position) continue;
      const SQLRETURN rc =
          SQLBindParameter(Handle(), static_cast<SQLUSMALLINT>(marker + 1), SQL_PARAM_INPUT,
                           p.CType, p.SqlType, p.ColumnSize, 0, data, buffer_length, &p.Indicator);
      if (!SQL_SUCCEEDED(rc)) RaiseDriverError(handle_, sql_);
    }
  }

  void Execute() {
    const SQLRETURN rc = SQLExecute(Handle());
    // A change that touched no row is SQL_NO_DATA: no error.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) RaiseAndClose();
    executed_ = true;
    rebound_ = false;
    rows_ = 0;
    if (columns_.empty()) DescribeColumns();
  }

  [[noreturn]] void RaiseAndClose() {
    const std::string message = odbc::Diagnostics(handle_.Type(), handle_.Get());
    Reset();
    throw EDatabaseError(fmt::format("Erro do banco de dados: {}. Comando: {}",
                                     message.empty() ? "erro sem descrição do driver" : message,
                                     FirstLineOf(sql_)));
  }

  SQLLEN ConciseType(int column) const {
    SQLLEN type = 0;
    SQLColAttribute(Handle(), static_cast<SQLUSMALLINT>(column + 1), SQL_DESC_CONCISE_TYPE, nullptr,
                    0, nullptr, &type);
    return type;
  }

  // SQLite's driver calls a column without a declared type (an expression, or a column of a
  // table made from a query) "varchar" of 255 characters, in lower case, where a declared type
  // keeps its spelling.
  bool IsSqliteDriverDefault(int column) const {
    const auto number = static_cast<SQLUSMALLINT>(column + 1);
    SQLLEN length = 0;
    SQLColAttribute(Handle(), number, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length);
    return length == 255 &&
           odbc::ColumnAttribute(Handle(), number, SQL_DESC_TYPE_NAME) == "varchar";
  }

  void DescribeColumns() {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(Handle(), &count))) RaiseDriverError(handle_, sql_);
    columns_.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), {});
    cells_.assign(columns_.size(), {});
    text_formed_.assign(columns_.size(), true);
    for (int c = 0; c < count; ++c) {
      const auto number = static_cast<SQLUSMALLINT>(c + 1);
      TColumn& column = columns_[static_cast<size_t>(c)];
      column.Name = odbc::ColumnName(Handle(), number);
      const SQLLEN type = ConciseType(c);
      const std::string type_name = odbc::ColumnAttribute(Handle(), number, SQL_DESC_TYPE_NAME);
      const bool in_a_table = !odbc::ColumnAttribute(Handle(), number, SQL_DESC_TABLE_NAME).empty();
      if ((IsCharacterType(type) && !in_a_table) || (sqlite_ && IsSqliteDriverDefault(c))) {
        column.Declared = TFieldType::ftUnknown;  // an expression the driver could not type
      } else if (!type_name.empty()) {
        column.Declared = FieldTypeOfDeclaration(type_name);
      } else {
        column.Declared = FieldTypeOfSqlType(type);
      }
      column.Fetch = FetchOf(column.Declared);
      if (sqlite_ && column.Fetch == TFetch::Text && !type_name.empty() &&
          !HasTextAffinity(type_name)) {
        column.Fetch = TFetch::TextByForm;
      }
    }
  }

  void ReadRow() {
    for (int c = 0; c < ColumnCount(); ++c) ReadCell(c);
  }

  // An expression's column reads by the type the driver gives it once it has seen a value;
  // until a value is there, every row may settle it.
  TFetch SettleFetch(int column) {
    TColumn& info = columns_[static_cast<size_t>(column)];
    if (info.Fetch != TFetch::Unsettled) return info.Fetch;
    const TFieldType now = FieldTypeOfSqlType(ConciseType(column));
    if (now == TFieldType::ftInteger || now == TFieldType::ftLargeint) {
      info.Fetch = TFetch::Integer;
    } else if (now == TFieldType::ftFloat) {
      info.Fetch = TFetch::Float;
    }
    return info.Fetch;
  }

  void ReadCell(int column) {
    TCell& cell = cells_[static_cast<size_t>(column)];
    const auto number = static_cast<SQLUSMALLINT>(column + 1);
    SQLLEN indicator = 0;
    SQLRETURN rc = SQL_SUCCESS;
    switch (SettleFetch(column)) {
      case TFetch::Integer: {
        SQLBIGINT value = 0;
        rc = SQLGetData(Handle(), number, SQL_C_SBIGINT, &value, 0, &indicator);
        cell.Class = TValueClass::vcInteger;
        cell.Integer = value;
        text_formed_[static_cast<size_t>(column)] = false;
        break;
      }
      case TFetch::Float: {
        double value = 0.0;
        rc = SQLGetData(Handle(), number, SQL_C_DOUBLE, &value, 0, &indicator);
        cell.Class = TValueClass::vcFloat;
        cell.Float = value;
        text_formed_[static_cast<size_t>(column)] = false;
        break;
      }
      case TFetch::TextByForm: {
        bool is_null = false;
        rc = odbc::GetText(Handle(), number, cell.Text, is_null);
        text_formed_[static_cast<size_t>(column)] = true;
        indicator = is_null ? SQL_NULL_DATA : 0;
        if (!is_null) cell.Class = ClassOfText(cell.Text, cell.Integer, cell.Float);
        break;
      }
      case TFetch::Text:
      case TFetch::Unsettled: {
        bool is_null = false;
        rc = odbc::GetText(Handle(), number, cell.Text, is_null);
        text_formed_[static_cast<size_t>(column)] = true;
        indicator = is_null ? SQL_NULL_DATA : 0;
        cell.Class = TValueClass::vcText;
        if (!is_null) SettleByValue(column, cell);
        break;
      }
    }
    if (!SQL_SUCCEEDED(rc)) RaiseAndClose();
    if (indicator == SQL_NULL_DATA) cell.Class = TValueClass::vcNull;
  }

  // The first value of a column the driver still calls text: on the first row the driver has
  // seen it (text it is); on a later one, its form tells.
  void SettleByValue(int column, TCell& cell) {
    TColumn& info = columns_[static_cast<size_t>(column)];
    if (info.Fetch != TFetch::Unsettled) return;
    if (!sqlite_ || rows_ == 0) {
      info.Fetch = TFetch::Text;
      return;
    }
    cell.Class = ClassOfText(cell.Text, cell.Integer, cell.Float);
    info.Fetch = cell.Class == TValueClass::vcInteger ? TFetch::Integer
                 : cell.Class == TValueClass::vcFloat ? TFetch::Float
                                                      : TFetch::Text;
  }

  THandle handle_;
  std::string sql_;
  bool sqlite_;  // the database is SQLite: its driver knows less of the values' kinds
  std::vector<int> markers_;
  std::vector<TParameter> parameters_;
  std::vector<TColumn> columns_;
  mutable std::vector<TCell> cells_;
  // Per column: false for a number read as a number, whose text is formed when asked.
  mutable std::vector<bool> text_formed_;
  bool executed_ = false;
  bool rebound_ = false;  // a value was bound after the execution
  int64_t rows_ = 0;
};

// Only comments: nothing for the driver to run.
bool IsOnlyComments(std::string_view statement) {
  size_t i = 0;
  while (i < statement.size()) {
    const size_t skipped = SkipQuotedOrComment(statement, i);
    const char c = statement[i];
    if (skipped != i && (c == '-' || c == '/')) {
      i = skipped;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// The statements of a script, split at the semicolons outside quotes and comments; pieces
// that hold only comments are left out.
std::vector<std::string_view> SplitScript(std::string_view script) {
  std::vector<std::string_view> statements;
  size_t start = 0;
  size_t i = 0;
  const auto add = [&](size_t end) {
    const std::string_view statement = TrimView(script.substr(start, end - start));
    if (!IsOnlyComments(statement)) statements.push_back(statement);
  };
  while (i < script.size()) {
    const size_t skipped = SkipQuotedOrComment(script, i);
    if (skipped != i) {
      i = skipped;
      continue;
    }
    if (script[i] == ';') {
      add(i);
      start = i + 1;
    }
    ++i;
  }
  add(script.size());
  return statements;
}

std::string DialectOf(std::string_view dbms_name) {
  if (SameText(dbms_name, "SQLite")) return "sqlite";
  if (SameText(dbms_name, "PostgreSQL")) return "postgresql";
  return LowerCase(dbms_name);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Connection strings.

namespace {

// Where the value that starts at `start` ends: at the next semicolon, or after its closing brace
// when it is braced (a braced value may hold semicolons; "}}" is a brace inside it).
size_t ValueEnd(std::string_view text, size_t start) {
  size_t end = start;
  if (end < text.size() && text[end] == '{') {
    ++end;
    while (end < text.size()) {
      if (text[end] == '}' && end + 1 < text.size() && text[end + 1] == '}') {
        end += 2;
      } else if (text[end] == '}') {
        ++end;
        break;
      } else {
        ++end;
      }
    }
  }
  return std::min(text.find(';', end), text.size());
}

// A value as the driver reads it: braces taken off, "}}" one brace.
std::string Unbraced(std::string_view value) {
  const std::string_view trimmed = TrimView(value);
  if (trimmed.size() < 2 || trimmed.front() != '{' || trimmed.back() != '}') {
    return std::string(trimmed);
  }
  std::string result;
  const std::string_view inside = trimmed.substr(1, trimmed.size() - 2);
  for (size_t i = 0; i < inside.size(); ++i) {
    result.push_back(inside[i]);
    if (inside[i] == '}' && i + 1 < inside.size() && inside[i + 1] == '}') ++i;
  }
  return result;
}

// The value of `key` (in any case) in the connection string; empty when it has none.
std::string ConnectionStringValue(std::string_view text, std::string_view key) {
  std::string value;
  size_t i = 0;
  while (i < text.size()) {
    const size_t equals = text.find('=', i);
    if (equals == std::string_view::npos) break;
    const size_t end = ValueEnd(text, equals + 1);
    if (SameText(TrimView(text.substr(i, equals - i)), key)) {
      value = Unbraced(text.substr(equals + 1, end - equals - 1));
    }
    i = end + 1;
  }
  return value;
}

// The value of `key` in a libpq connection string ("options='-c search_path=livros' sslmode=..."):
// pairs apart by blanks, a value in single quotes where a backslash keeps the next character.
std::string ConninfoValue(std::string_view conninfo, std::string_view key) {
  std::string value;
  size_t i = 0;
  const auto blank = [&conninfo](size_t at) {
    return at < conninfo.size() && (conninfo[at] == ' ' || conninfo[at] == '\t');
  };
  while (i < conninfo.size()) {
    while (blank(i)) ++i;
    const size_t equals = conninfo.find('=', i);
    if (equals == std::string_view::npos) break;
    const std::string_view name = TrimView(conninfo.substr(i, equals - i));
    i = equals + 1;
    while (blank(i)) ++i;
    std::string found;
    if (i < conninfo.size() && conninfo[i] == '\'') {
      for (++i; i < conninfo.size() && conninfo[i] != '\''; ++i) {
        if (conninfo[i] == '\\' && i + 1 < conninfo.size()) ++i;
        found.push_back(conninfo[i]);
      }
      ++i;
    } else {
      for (; i < conninfo.size() && !blank(i); ++i) found.push_back(conninfo[i]);
    }
    if (name == key) value = std::move(found);
  }
  return value;
}

}  // namespace

std::string MaskConnectionString(std::string_view text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    const size_t equals = text.find('=', i);
    if (equals == std::string_view::npos) {
      result.append(text.substr(i));
      break;
    }
    const std::string_view key = text.substr(i, equals - i);
    const size_t end = ValueEnd(text, equals + 1);
    const std::string_view name = TrimView(key);
    result.append(key);
    result.push_back('=');
    if (SameText(name, "PWD") || SameText(name, "PASSWORD")) {
      result.append("***");
    } else {
      result.append(text.substr(equals + 1, end - equals - 1));
    }
    if (end < text.size()) result.push_back(';');
    i = end + 1;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------

struct TOdbcConnection::Handles {
  THandle Environment{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
  std::optional<THandle> Connection;
  bool Connected = false;

  ~Handles() {
    if (Connected) SQLDisconnect(Connection->Get());
  }
};

TOdbcConnection::TOdbcConnection(std::string_view connection_string, bool read_only)
    : target_("odbc:" + MaskConnectionString(connection_string)),
      read_only_(read_only),
      handles_(std::make_unique<Handles>()) {
  if (TrimView(connection_string).empty()) {
    throw EDatabaseError(
        "Fonte de dados ODBC não informada: use odbc:DSN=nome ou odbc:DRIVER={...};...");
  }
  SQLSetEnvAttr(handles_->Environment.Get(), SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_OV_ODBC3)), 0);
  handles_->Connection.emplace(SQL_HANDLE_DBC, handles_->Environment.Get());
  Connect(connection_string);
  dialect_ = DialectOf(odbc::InfoText(handles_->Connection->Get(), SQL_DBMS_NAME));
  // SQLite's driver takes no read-only request: the database itself is told to refuse changes.
  // A report run writes nothing, not even temporary tables.
  if (read_only_ && dialect_ == "sqlite") ExecuteScript("PRAGMA query_only = 1");
  if (dialect_ == "postgresql") PinSearchPath(connection_string);
}

// The schema the options the driver gives libpq name (pqopt={options=-csearch_path=livros}), else
// public, then pg_catalog, as the server's own connection pins it (postgresql_connection.h).
void TOdbcConnection::PinSearchPath(std::string_view connection_string) {
  const std::string schema = SearchPathOfOptions(
      ConninfoValue(ConnectionStringValue(connection_string, "pqopt"), "options"));
  const auto statement = Prepare("select pg_catalog.set_config('search_path', ?1, false)");
  statement->BindText(0, (schema.empty() ? std::string("public") : schema) + ", pg_catalog");
  statement->Execute();
}

TOdbcConnection::~TOdbcConnection() = default;

void TOdbcConnection::Connect(std::string_view connection_string) {
  const SQLHDBC connection = handles_->Connection->Get();
  if (read_only_) MakeReadOnly();
  const SQLRETURN rc = odbc::DriverConnect(connection, connection_string);
  if (!SQL_SUCCEEDED(rc)) {
    std::string message = odbc::Diagnostics(SQL_HANDLE_DBC, connection);
    if (message.empty()) message = "o driver não informou o motivo";
    throw EDatabaseError(
        fmt::format("Não foi possível conectar à fonte de dados ODBC {}: {}", target_, message));
  }
  handles_->Connected = true;
}

// A hint to the driver; those that honour it refuse every change to the database.
void TOdbcConnection::MakeReadOnly() {
  SQLSetConnectAttr(handles_->Connection->Get(), SQL_ATTR_ACCESS_MODE,
                    reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_MODE_READ_ONLY)), 0);
}

std::string TOdbcConnection::Placeholder(int position) const {
  return fmt::format("?{}", position);
}

std::unique_ptr<IStatement> TOdbcConnection::Prepare(std::string_view sql) {
  const size_t statements = SplitScript(sql).size();
  if (statements == 0) {
    throw EDatabaseError(fmt::format("O comando está vazio: '{}'", FirstLineOf(sql)));
  }
  if (statements > 1) {
    throw EDatabaseError(
        fmt::format("O comando contém mais de uma instrução. Comando: {}", FirstLineOf(sql)));
  }
  return std::make_unique<TOdbcStatement>(handles_->Connection->Get(), std::string(sql), dialect_);
}

void TOdbcConnection::ExecuteScript(std::string_view script) {
  for (const std::string_view statement : SplitScript(script)) {
    const THandle handle(SQL_HANDLE_STMT, handles_->Connection->Get());
    const SQLRETURN rc = odbc::ExecDirect(handle.Get(), statement);
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) RaiseDriverError(handle, statement);
  }
}

bool TOdbcConnection::TableExists(std::string_view table) {
  const THandle handle(SQL_HANDLE_STMT, handles_->Connection->Get());
  if (!SQL_SUCCEEDED(odbc::ListTables(handle.Get()))) RaiseDriverError(handle, "SQLTables");
  std::string name;
  bool is_null = false;
  while (SQL_SUCCEEDED(SQLFetch(handle.Get()))) {
    if (SQL_SUCCEEDED(odbc::GetText(handle.Get(), 3, name, is_null)) && !is_null &&
        SameText(name, table)) {
      return true;
    }
  }
  return false;
}

void TOdbcConnection::BeginTransaction() {
  const SQLRETURN rc = SQLSetConnectAttr(
      handles_->Connection->Get(), SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_OFF)), 0);
  if (!SQL_SUCCEEDED(rc)) RaiseDriverError(*handles_->Connection, "begin");
}

void TOdbcConnection::EndTransaction(bool commit) {
  const SQLHDBC connection = handles_->Connection->Get();
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
  const bool ended = SQL_SUCCEEDED(rc);
  const std::string message = ended ? std::string() : odbc::Diagnostics(SQL_HANDLE_DBC, connection);
  SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_AUTOCOMMIT_ON)), 0);
  if (!ended) {
    throw EDatabaseError(fmt::format("Erro do banco de dados: {}. Comando: {}", message,
                                     commit ? "commit" : "rollback"));
  }
}

void TOdbcConnection::Commit() {
  EndTransaction(true);
}

void TOdbcConnection::Rollback() {
  EndTransaction(false);
}

}  // namespace nrw
