#include "nrw/data/sqlite_connection.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include "data/sqlite_messages.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

// Takes the code and message as values, for callers that had to copy them before a cleanup call
// changed the connection's error state.
[[noreturn]] void RaiseDriverError(int code, std::string_view message, std::string_view sql) {
  throw EDatabaseError(fmt::format("Erro do banco de dados: {}. Comando: {}",
                                   SQLiteErrorText(code, message), FirstLineOf(sql)));
}

// Reads the error still stored on the connection, so it must run directly after the failed call.
[[noreturn]] void RaiseDriverError(sqlite3* db, std::string_view sql) {
  RaiseDriverError(sqlite3_extended_errcode(db), sqlite3_errmsg(db), sql);
}

// True for an empty text too. A comment such as "-- note" gives false, which leaves it to the
// SQLite parser to decide whether a statement follows.
bool IsBlankOrSemicolons(std::string_view text) {
  for (const char c : text) {
    if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  }
  return true;
}

// Prepares the first statement of `sql`; `tail` receives the text after it. A null statement
// means the text held only blanks or comments.
sqlite3_stmt* PrepareFirst(sqlite3* db, std::string_view sql, std::string_view& tail) {
  sqlite3_stmt* statement = nullptr;
  const char* rest = nullptr;
  // The length is passed along, so the view needs no terminating zero and may be a slice of a
  // longer script.
  const int rc =
      sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, &rest);
  if (rc != SQLITE_OK) {
    // The statement is null after a failed prepare, so this does nothing and the error stays on
    // the connection for the next line.
    sqlite3_finalize(statement);
    RaiseDriverError(db, sql);
  }
  // `rest` points into the caller's buffer. For "select 1; select 2" it stands 9 bytes in, and the
  // tail is " select 2". The tail is a view, valid as long as the text behind `sql`.
  tail = sql.substr(static_cast<size_t>(rest - sql.data()));
  return statement;
}

class TSQLiteStatement final : public IStatement {
 public:
  TSQLiteStatement(sqlite3* db, sqlite3_stmt* statement, std::string sql)
      : db_(db), statement_(statement), sql_(std::move(sql)) {}
  ~TSQLiteStatement() override { sqlite3_finalize(statement_); }
  TSQLiteStatement(const TSQLiteStatement&) = delete;
  TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

  const std::string& Sql() const override { return sql_; }
  int ParamCount() const override { return sqlite3_bind_parameter_count(statement_); }

  void BindNull(int position) override { Check(sqlite3_bind_null(statement_, position + 1)); }
  void BindInt64(int position, int64_t value) override {
    Check(sqlite3_bind_int64(statement_, position + 1, value));
  }
  void BindDouble(int position, double value) override {
    // SQLite would store a NaN as null silently; a NaN amount is a fault worth naming.
    if (std::isnan(value)) {
      throw EDatabaseError(
          fmt::format("Valor NaN no parâmetro {}. Comando: {}", position + 1, FirstLineOf(sql_)));
    }
    Check(sqlite3_bind_double(statement_, position + 1, value));
  }
  void BindText(int position, std::string_view value) override {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
    // away before Step.
    Check(sqlite3_bind_text64(statement_, position + 1, value.data(), value.size(),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
  }

  bool Step() override {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Code and message are copied before the reset, because the message belongs to the connection
    // and a later call may overwrite it. The reset ends the failed run, so that the statement can
    // be bound and stepped again.
    const int code = sqlite3_extended_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(statement_);
    RaiseDriverError(code, message, sql_);
  }
  // The bindings survive a reset: a parameter that is not bound again keeps its last value. The
  // result is ignored because it only repeats the error of the last step, which Step has already
  // raised.
  void Reset() override { sqlite3_reset(statement_); }

  int ColumnCount() const override { return sqlite3_column_count(statement_); }
  std::string ColumnName(int column) const override {
    const char* name = sqlite3_column_name(statement_, column);
    return name == nullptr ? std::string() : std::string(name);
  }
  TFieldType DeclaredType(int column) const override {
    const char* declared = sqlite3_column_decltype(statement_, column);
    return declared == nullptr ? TFieldType::ftUnknown : FieldTypeOfDeclaration(declared);
  }
  TValueClass ValueClass(int column) const override {
    switch (sqlite3_column_type(statement_, column)) {
      case SQLITE_INTEGER:
        return TValueClass::vcInteger;
      case SQLITE_FLOAT:
        return TValueClass::vcFloat;
      case SQLITE_TEXT:
        return TValueClass::vcText;
      case SQLITE_BLOB:
        return TValueClass::vcBlob;
      default:
        return TValueClass::vcNull;
    }
  }
  int64_t ColumnInt64(int column) const override {
    return sqlite3_column_int64(statement_, column);
  }
  double ColumnDouble(int column) const override {
    return sqlite3_column_double(statement_, column);
  }
  std::string_view ColumnText(int column) const override {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (text == nullptr) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
  }
  // One look-up of the column's value, then its readers: each sqlite3_column_ call looks the
  // column up again. The connection has no mutex (SQLITE_OPEN_NOMUTEX), so the value needs none.
  TCellView Value(int column) const override {
    sqlite3_value* value = sqlite3_column_value(statement_, column);
    TCellView cell;
    switch (sqlite3_value_type(value)) {
      case SQLITE_INTEGER:
        cell.Class = TValueClass::vcInteger;
        cell.Integer = sqlite3_value_int64(value);
        break;
      case SQLITE_FLOAT:
        cell.Class = TValueClass::vcFloat;
        cell.Float = sqlite3_value_double(value);
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        cell.Class =
            sqlite3_value_type(value) == SQLITE_TEXT ? TValueClass::vcText : TValueClass::vcBlob;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (text != nullptr) cell.Text = {text, static_cast<size_t>(sqlite3_value_bytes(value))};
        break;
      }
      default:
        break;
    }
    return cell;
  }

 private:
  void Check(int rc) const {
    if (rc != SQLITE_OK) RaiseDriverError(db_, sql_);
  }

  sqlite3* db_;
  sqlite3_stmt* statement_;
  std::string sql_;
};

// A handle that reads nothing but the file's data version, or null when it cannot be had.
sqlite3* OpenWitness(const std::string& path) {
  sqlite3* witness = nullptr;
  if (sqlite3_open_v2(path.c_str(), &witness, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(witness);
    return nullptr;
  }
  return witness;
}

// Each read outside a transaction looks at the file anew: the version changes when another
// connection committed since the last read. Empty when it cannot be read.
std::optional<int64_t> WitnessVersion(sqlite3* witness) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(witness, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return std::nullopt;
  }
  std::optional<int64_t> version;
  if (sqlite3_step(statement) == SQLITE_ROW) version = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return version;
}

}  // namespace

TSQLiteConnection::TSQLiteConnection(std::string path, bool read_only)
    : path_(std::move(path)), read_only_(read_only) {
  Open();
}

// A side reader does not wait for the file's lock: a writer about to commit holds new readers
// off until it has committed, which it cannot while the connection it reads beside reads; the
// caller reads on that one instead.
TSQLiteConnection::TSQLiteConnection(std::string path, TSideTag)
    : path_(std::move(path)), read_only_(true), side_(true) {
  Open();
  sqlite3_busy_timeout(db_, kSQLiteBusyWaitSeconds * 1000);
  // It reads beside tables the run holds: a smaller cache, as it reads each page once too.
  ExecuteScript("PRAGMA cache_size = -2048;");
}

void TSQLiteConnection::Open() {
  std::error_code error;
  const auto status = std::filesystem::status(path_, error);
  if (read_only_ && !std::filesystem::exists(status)) {
    throw EDatabaseError(fmt::format("Banco de dados não encontrado: {}", path_));
  }
  if (std::filesystem::is_directory(status)) {
    throw EDatabaseError(fmt::format("O caminho do banco de dados é uma pasta: {}", path_));
  }
  const int flags =
      (read_only_ ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
      SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw EDatabaseError(fmt::format("Não foi possível abrir o banco de dados {}: {}", path_,
                                     SQLiteErrorText(code, message)));
  }
  try {
    sqlite3_busy_timeout(db_, side_ ? 0 : kSQLiteBusyWaitSeconds * 1000);
    CheckIsDatabase();
    // Sorting and grouping of the providers go to memory, never to a temporary file.
    ExecuteScript("PRAGMA temp_store = MEMORY;");
    // A report reads each page of the database about once: a mapping of the file or a large
    // page cache would only keep pages resident that are not read again.
    ExecuteScript(read_only_ ? "PRAGMA cache_size = -8192;"
                             : "PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824;");
    if (read_only_) BeginSnapshot();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

TSQLiteConnection::~TSQLiteConnection() {
  sqlite3_close(db_);
  sqlite3_close(witness_);
}

void TSQLiteConnection::CheckIsDatabase() {
  // SQLite reads the file lazily: a file that is no database fails only on its first query.
  char* message = nullptr;
  // Counting the schema rows forces SQLite to read the file's header. The message is allocated by
  // SQLite, so it is copied and then released with sqlite3_free.
  const int rc =
      sqlite3_exec(db_, "select count(*) from sqlite_master", nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return;
  const int code = sqlite3_extended_errcode(db_);
  const std::string driver = message != nullptr ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  // The low byte of an extended code is the primary code: 266 (a read error) & 0xff = 10,
  // SQLITE_IOERR.
  if ((code & 0xff) == SQLITE_NOTADB) {
    throw EDatabaseError(fmt::format("O arquivo não é um banco de dados SQLite: {}", path_));
  }
  throw EDatabaseError(fmt::format("Não foi possível ler o banco de dados {}: {}", path_,
                                   SQLiteErrorText(code, driver)));
}

std::string TSQLiteConnection::Placeholder(int position) const {
  // The number goes out as given, and SQLite counts from 1: "?1" is the parameter that a bind call
  // with position 0 fills, as in TableExists.
  return fmt::format("?{}", position);
}

std::unique_ptr<IStatement> TSQLiteConnection::Prepare(std::string_view sql) {
  std::string_view tail;
  sqlite3_stmt* statement = PrepareFirst(db_, sql, tail);
  // The handle gets its owner before the checks, so each throw below finalizes it.
  auto result = std::make_unique<TSQLiteStatement>(db_, statement, std::string(sql));
  if (statement == nullptr) {
    throw EDatabaseError(fmt::format("O comando está vazio: '{}'", FirstLineOf(sql)));
  }
  if (!IsBlankOrSemicolons(tail)) {
    // Only comments may follow; a second statement is refused rather than silently ignored.
    std::string_view rest;
    // Compiling the tail tells a comment from a statement: "select 1; -- note" gives null and
    // passes, "select 1; select 2" is refused. A tail that does not compile raises its own driver
    // error.
    sqlite3_stmt* second = PrepareFirst(db_, tail, rest);
    if (second != nullptr) {
      sqlite3_finalize(second);
      throw EDatabaseError(
          fmt::format("O comando contém mais de uma instrução. Comando: {}", FirstLineOf(sql)));
    }
  }
  return result;
}

void TSQLiteConnection::ExecuteScript(std::string_view script) {
  std::string_view rest = script;
  while (!IsBlankOrSemicolons(rest)) {
    std::string_view tail;
    // Each statement is compiled after the one before it has run, so it can use a table that the
    // script has just created. A failure stops the script; what ran before it stays done unless an
    // open transaction is rolled back.
    sqlite3_stmt* raw = PrepareFirst(db_, rest, tail);
    if (raw == nullptr) break;
    // Only this statement's own text is kept, so an error quotes it and not the rest of the
    // script.
    TSQLiteStatement statement(db_, raw, std::string(rest.substr(0, rest.size() - tail.size())));
    statement.Execute();
    rest = tail;
  }
}

bool TSQLiteConnection::TableExists(std::string_view table) {
  // Views count as tables here, and nocase ignores case for ASCII letters only.
  const auto statement = Prepare(
      "select 1 from sqlite_master where type in ('table', 'view') and name = ?1 collate nocase");
  statement->BindText(0, table);
  const bool exists = statement->Step();
  statement->Reset();
  return exists;
}

int64_t TSQLiteConnection::DataVersion() {
  const auto statement = Prepare("PRAGMA data_version");
  if (!statement->Step()) throw EDatabaseError("PRAGMA data_version não deu valor.");
  const int64_t version = statement->ColumnInt64(0);
  statement->Reset();
  return version;
}

bool TSQLiteConnection::InWal() {
  const auto statement = Prepare("PRAGMA journal_mode");
  return statement->Step() && TextEqualNoCase()(statement->ColumnText(0), "wal");
}

// The read transaction takes its snapshot at its first read, which reading the data version is.
// In a WAL file the witness reads its version just before: a commit in between then shows as
// one since the snapshot, which only costs a side reader.
void TSQLiteConnection::BeginSnapshot() {
  witness_version_.reset();
  if (!side_ && InWal()) {
    if (witness_ == nullptr) witness_ = OpenWitness(path_);
    if (witness_ != nullptr) witness_version_ = WitnessVersion(witness_);
  }
  ExecuteScript("begin");
  data_version_ = DataVersion();
}

std::unique_ptr<IConnection> TSQLiteConnection::OpenSnapshotReader() {
  if (!read_only_) return nullptr;
  // Read inside the snapshot: a file's journal mode changes only while nobody reads it.
  const bool wal = InWal();
  if (wal && !witness_version_) return nullptr;
  std::unique_ptr<IConnection> reader;
  try {
    reader = std::make_unique<TSQLiteConnection>(path_, TSideTag{});
  } catch (const EDatabaseError&) {
    return nullptr;
  }
  // The reader's snapshot is taken: the same as this one's if nobody committed since.
  if (wal && WitnessVersion(witness_) != witness_version_) return nullptr;
  return reader;
}

bool TSQLiteConnection::SnapshotIsCurrent() {
  if (!read_only_) return true;
  const int64_t before = data_version_;
  ExecuteScript("commit");
  BeginSnapshot();
  return data_version_ == before;
}

// Inside the snapshot of a read-only connection a transaction is a savepoint.
void TSQLiteConnection::BeginTransaction() {
  ExecuteScript(read_only_ ? fmt::format("savepoint nrw_nivel_{}", ++depth_)
                           : std::string("begin"));
}
void TSQLiteConnection::Commit() {
  if (!read_only_) {
    ExecuteScript("commit");
    return;
  }
  if (depth_ == 0) throw EDatabaseError("Commit sem transação aberta.");
  ExecuteScript(fmt::format("release savepoint nrw_nivel_{}", depth_--));
}
void TSQLiteConnection::Rollback() {
  if (!read_only_) {
    ExecuteScript("rollback");
    return;
  }
  if (depth_ == 0) throw EDatabaseError("Rollback sem transação aberta.");
  ExecuteScript(fmt::format("rollback to savepoint nrw_nivel_{0}; release savepoint nrw_nivel_{0}",
                            depth_--));
}

std::unique_ptr<IConnection> TSQLiteConnection::OpenSideReader() {
  if (!read_only_) return nullptr;
  return std::make_unique<TSQLiteConnection>(path_, true);
}

std::unique_ptr<IConnection> OpenSQLiteDatabase(std::string path, bool read_only) {
  return std::make_unique<TSQLiteConnection>(std::move(path), read_only);
}

bool SQLiteAvailable() {
  return true;
}

}  // namespace nrw
