#include "nrw/data/postgresql_connection.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "data/pg_copy_out.h"
#include "nrw/data/server_url.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

// Type OIDs of the built-in types (pg_type.h is a server header).
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;
constexpr Oid kNumericOid = 1700;

constexpr std::string_view kQueryCanceled = "57014";

// The cancel handles and the sockets of the connections whose statements are running, for a
// signal handler: one a thread that reads (the run's connection and its side readers). A socket
// is kept plus one, 0 for none.
constexpr size_t kRunningSlots = 16;
std::atomic<PGcancel*> g_running_cancel[kRunningSlots];
std::atomic<int> g_running_socket[kRunningSlots];
static_assert(std::atomic<PGcancel*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// How long a server has to answer a cancel request before the connection is cut: a live server
// answers at once; one whose process is stopped or whose machine is gone never does.
constexpr int kCancelAnswerMilliseconds = 3000;

// TCP keepalives: a server that stops answering on an idle connection (a statement running
// long, the network gone) is noticed within about a minute instead of the system's two hours.
constexpr const char* kKeepaliveIdleSeconds = "30";
constexpr const char* kKeepaliveIntervalSeconds = "10";
constexpr const char* kKeepaliveCount = "3";

struct TResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

// Marks the connection's statement as running for the time of one blocking libpq call.
// A statement running: its connection in a free slot while it runs (none free: it cannot be
// cancelled, as no more threads read).
class TRunning {
 public:
  // The socket is there only once the slot is taken: until then a signal cancels the statement
  // without waiting for its answer.
  TRunning(PGcancel* cancel, int socket) {
    for (size_t i = 0; i < kRunningSlots; ++i) {
      PGcancel* expected = nullptr;
      if (g_running_cancel[i].compare_exchange_strong(expected, cancel)) {
        g_running_socket[i].store(socket + 1);
        slot_ = i;
        return;
      }
    }
  }
  ~TRunning() {
    if (slot_ >= kRunningSlots) return;
    g_running_socket[slot_].store(0);
    g_running_cancel[slot_].store(nullptr);
  }
  TRunning(const TRunning&) = delete;
  TRunning& operator=(const TRunning&) = delete;

 private:
  size_t slot_ = kRunningSlots;
};

std::string OneLine(std::string_view text);

// Prefers the server's primary message, with its detail in parentheses. A null result, as after a
// failed send, has no fields, so the text comes from the connection, where libpq keeps its latest
// error.
std::string ServerText(const PGresult* result, const PGconn* conn) {
  const char* primary =
      result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text = primary != nullptr ? primary : OneLine(PQerrorMessage(conn));
  if (result != nullptr) {
    if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) {
      text += fmt::format(" ({})", detail);
    }
  }
  if (text.empty()) text = "erro desconhecido";
  return text;
}

// Empty when there is no result or the error carries no code, as with errors raised inside libpq.
std::string SqlState(const PGresult* result) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr ? state : "";
}

[[noreturn]] void RaiseStatementError(const PGresult* result, const PGconn* conn,
                                      std::string_view url, std::string_view sql) {
  const std::string text = RedactServerSecrets(ServerText(result, conn), url);
  const std::string state = SqlState(result);
  // Tested first, so a broken connection is reported as lost even if the result also carries an
  // SQLSTATE.
  if (PQstatus(conn) == CONNECTION_BAD) {
    throw EDatabaseError(
        fmt::format("A conexão com o servidor PostgreSQL {} foi perdida: {}. Comando: {}",
                    RedactServerUrl(url), text, FirstLineOf(sql)));
  }
  if (state == kQueryCanceled) {
    throw EDatabaseError(fmt::format("O comando foi cancelado no servidor: {}. Comando: {}", text,
                                     FirstLineOf(sql)));
  }
  throw EDatabaseError(fmt::format("Erro do banco de dados: {}{}. Comando: {}", text,
                                   state.empty() ? "" : fmt::format(" [SQLSTATE {}]", state),
                                   FirstLineOf(sql)));
}

// A null result counts as a failure, because PQresultStatus answers PGRES_FATAL_ERROR for it.
// PGRES_SINGLE_TUPLE is not listed: Fetch deals with rows before it asks here.
bool Succeeded(const PGresult* result) {
  switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
      return true;
    default:
      return false;
  }
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The likely cause of a failed connection, from libpq's text (in English when the client has no
// other language; an unknown text gets the general lead only).
std::string_view ConnectFailureCause(std::string_view text) {
  if (Contains(text, "password authentication failed") || Contains(text, "no password supplied") ||
      Contains(text, "authentication failed")) {
    return "autenticação recusada pelo servidor";
  }
  // Both words are needed: a missing role also "does not exist", and must not be reported as a
  // missing database.
  if (Contains(text, "does not exist") && Contains(text, "database")) {
    return "o banco de dados não existe no servidor";
  }
  if (Contains(text, "could not translate host name") || Contains(text, "Name or service")) {
    return "servidor desconhecido";
  }
  if (Contains(text, "Connection refused") || Contains(text, "No such file or directory") ||
      Contains(text, "Is the server running")) {
    return "o servidor não está em execução ou não aceita conexões nesse endereço";
  }
  if (Contains(text, "timeout expired")) return "o servidor não respondeu a tempo";
  return "";
}

// libpq's text on one line: its hints come on lines of their own.
std::string OneLine(std::string_view text) {
  std::string result;
  bool blank = false;
  // A run of blanks shrinks to one space: "failed", a line break, a tab and "Is" become "failed
  // Is".
  for (const char c : Trim(text)) {
    const bool space = c == '\n' || c == '\t' || c == '\r' || c == ' ';
    if (space && blank) continue;
    result.push_back(space ? ' ' : c);
    blank = space;
  }
  return result;
}

std::string ConnectFailureMessage(std::string_view url, std::string_view libpq_text) {
  const std::string text = RedactServerSecrets(OneLine(libpq_text), url);
  const std::string_view cause = ConnectFailureCause(text);
  return fmt::format("Não foi possível conectar ao servidor PostgreSQL {}{}: {}",
                     RedactServerUrl(url), cause.empty() ? "" : fmt::format(" ({})", cause), text);
}

void IgnoreNotice(void* /*arg*/, const char* /*message*/) {
  // Notices ("table does not exist, skipping") are the server talking to itself: the host
  // prints only its own lines.
}

bool IsIntegerType(Oid type) {
  return type == kInt2Oid || type == kInt4Oid || type == kInt8Oid || type == kOidOid;
}

// numeric is exact on the server but classed as a float here, so ColumnDouble may round it;
// ColumnText still gives its digits.
bool IsFloatType(Oid type) {
  return type == kFloat4Oid || type == kFloat8Oid || type == kNumericOid;
}

TFieldType FieldTypeOfOid(Oid type) {
  switch (type) {
    case kInt2Oid:
    case kInt4Oid:
      return TFieldType::ftInteger;
    case kInt8Oid:
    // oid is unsigned: 3000000000 would not fit a signed 32-bit integer, so it shares the 64-bit
    // kind.
    case kOidOid:
      return TFieldType::ftLargeint;
    case kFloat4Oid:
    case kFloat8Oid:
    case kNumericOid:
      return TFieldType::ftFloat;
    case kDateOid:
      return TFieldType::ftDate;
    case kTimestampOid:
    case kTimestampTzOid:
      return TFieldType::ftDateTime;
    case kBoolOid:
      return TFieldType::ftBoolean;
    default:
      return TFieldType::ftString;
  }
}

// The server folds unquoted names to lower case; the statements of this system write them in
// upper case, as SQLite gives them back. A name with an upper-case letter was quoted: kept.
std::string NameAsWritten(std::string_view name) {
  // "id_conta" becomes "ID_CONTA", while "IdConta" returns untouched from the first loop. Bytes
  // outside a to z, such as accented UTF-8 letters, stay as they are.
  std::string result(name);
  for (const char c : result) {
    if (c >= 'A' && c <= 'Z') return result;
  }
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// A statement a cursor can read: a query (select, values, table or with), after any blanks,
// comments and opening parentheses.
bool IsQuery(std::string_view sql) {
  size_t at = 0;
  while (at < sql.size()) {
    const char c = sql[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '(') {
      ++at;
    } else if (sql.substr(at, 2) == "--") {
      at = sql.find('\n', at);
    } else if (sql.substr(at, 2) == "/*") {
      at = sql.find("*/", at);
      if (at != std::string_view::npos) at += 2;
    } else {
      break;
    }
  }
  if (at >= sql.size()) return false;
  size_t end = at;
  while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
  std::string word(sql.substr(at, end - at));
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word == "select" || word == "values" || word == "table" || word == "with";
}

// The snapshot's name as the server gave it (hexadecimal parts joined by '-'), the one value
// spliced into a statement: SET TRANSACTION SNAPSHOT takes no parameter.
const std::string& SnapshotId(const TSharedSnapshot& shared) {
  const bool plain = !shared.Id.empty() &&
                     shared.Id.find_first_not_of("0123456789ABCDEFabcdef-") == std::string::npos;
  if (!plain) throw EDatabaseError(fmt::format("Instantâneo inválido: '{}'", shared.Id));
  return shared.Id;
}

// The value of a connection option as libpq took it (from the URL, the PG* variables or a
// service); empty when unset.
std::string ConnectionOption(PGconn* conn, std::string_view keyword) {
  PQconninfoOption* options = PQconninfo(conn);
  std::string value;
  for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
       ++option) {
    if (keyword == option->keyword && option->val != nullptr) value = option->val;
  }
  PQconninfoFree(options);
  return value;
}

bool HasTimePart(TDateTime value) {
  return value.Value != std::floor(value.Value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Statements.

namespace {

// A value's text as the readers take it: a boolean as 1 or 0, a whole number as written, another
// number truncated (0 when the text is none).
double DoubleOf(std::string_view text) {
  double value = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int64_t IntegerOf(Oid type, std::string_view text) {
  if (type == kBoolOid) return text == "t" ? 1 : 0;
  int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) {
    return value;
  }
  return static_cast<int64_t>(DoubleOf(text));
}

void DrainResults(PGconn* conn) noexcept {
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
}

// The statement prepared (unnamed) for the parameter types given, and its description, in one
// round trip (libpq's pipeline mode); a failure raises the server's error of the first that
// failed.
TResult PrepareDescribed(PGconn* conn, const std::string& sql, const std::vector<Oid>& types,
                         std::string_view url) {
  TResult prepared;
  TResult described;
  // What a statement left unread (one row of a single-row read taken) is dropped first, as
  // libpq's PQexec drops it; pipeline mode starts only on an idle connection.
  DrainResults(conn);
  bool sent = PQenterPipelineMode(conn) == 1;
  if (sent) {
    sent = PQsendPrepare(conn, "", sql.c_str(), static_cast<int>(types.size()),
                         types.empty() ? nullptr : types.data()) == 1 &&
           PQsendDescribePrepared(conn, "") == 1 && PQpipelineSync(conn) == 1;
    if (sent) {
      prepared.reset(PQgetResult(conn));
      DrainResults(conn);
      described.reset(PQgetResult(conn));
      DrainResults(conn);
      TResult sync(PQgetResult(conn));  // the pipeline's end
    }
    if (PQexitPipelineMode(conn) != 1) sent = false;
  }
  if (!sent) RaiseStatementError(nullptr, conn, url, sql);
  if (prepared == nullptr || !Succeeded(prepared.get())) {
    RaiseStatementError(prepared.get(), conn, url, sql);
  }
  if (described == nullptr || !Succeeded(described.get())) {
    RaiseStatementError(described.get(), conn, url, sql);
  }
  return described;
}

}  // namespace

class TPgStatement final : public IStatement {
 public:
  // Members are initialised in declaration order: values_ takes its size from description_, and
  // types_ from values_, so those fields must keep that order. Unbound parameters start as NULL
  // with type 0.
  TPgStatement(TPostgreSQLConnection& connection, std::string sql, TResult description)
      : connection_(connection),
        sql_(std::move(sql)),
        description_(std::move(description)),
        values_(static_cast<size_t>(PQnparams(description_.get()))),
        types_(values_.size(), 0) {}
  // The connection's destructor drains the statement still reading, so a statement destroyed after
  // it has nothing pending and does not touch the dead connection.
  ~TPgStatement() override { Discard(); }
  TPgStatement(const TPgStatement&) = delete;
  TPgStatement& operator=(const TPgStatement&) = delete;

  const std::string& Sql() const override { return sql_; }
  int ParamCount() const override { return static_cast<int>(values_.size()); }

  void BindBoolean(int position, bool value) override {
    Set(position, value ? "t" : "f", kBoolOid);
  }

  // The bound type follows the value: 45000.0 goes as a date, 45000.25 as a timestamp. It can
  // differ from the type the server inferred, which makes Description ask again.
  void BindDate(int position, TDateTime value) override {
    Set(position, DateToISO(value), HasTimePart(value) ? kTimestampOid : kDateOid);
  }

  // The missing value is sent as a null pointer, libpq's form of SQL NULL, and type 0 leaves the
  // parameter's type to the server.
  void BindNull(int position) override {
    CheckPosition(position);
    values_[position].reset();
    types_[position] = 0;
  }
  void BindInt64(int position, int64_t value) override {
    Set(position, std::to_string(value), kInt8Oid);
  }
  void BindDouble(int position, double value) override {
    if (std::isnan(value)) {
      throw EDatabaseError(
          fmt::format("Valor NaN no parâmetro {}. Comando: {}", position + 1, FirstLineOf(sql_)));
    }
    // The shortest text that reads back as the same double.
    Set(position, fmt::format("{}", value), kFloat8Oid);
  }
  void BindText(int position, std::string_view value) override {
    Set(position, std::string(value), 0);
  }

  // After the end or a failed fetch the state is Done, and further calls return false until Reset.
  // A failed Start leaves it Idle, so the next call tries to send the statement again.
  bool Step() override {
    if (state_ == TState::Done) return false;
    if (state_ == TState::Idle) Start();
    return Fetch();
  }
  // Bound values and types survive, so the next Step runs the statement again with the same
  // parameters unless they are rebound.
  void Reset() override {
    Discard();
    state_ = TState::Idle;
  }

  int ColumnCount() const override { return PQnfields(description_.get()); }
  std::string ColumnName(int column) const override {
    const char* name = PQfname(description_.get(), column);
    return name == nullptr ? std::string() : NameAsWritten(name);
  }
  TFieldType DeclaredType(int column) const override {
    return FieldTypeOfOid(PQftype(Description(), column));
  }
  TValueClass ValueClass(int column) const override {
    if (IsNullAt(column)) return TValueClass::vcNull;
    const Oid type = TypeAt(column);
    if (IsIntegerType(type) || type == kBoolOid) return TValueClass::vcInteger;
    if (IsFloatType(type)) return TValueClass::vcFloat;
    return TValueClass::vcText;
  }
  int64_t ColumnInt64(int column) const override {
    return IntegerOf(TypeAt(column), ColumnText(column));
  }
  double ColumnDouble(int column) const override { return DoubleOf(ColumnText(column)); }
  std::string_view ColumnText(int column) const override {
    if (copy_) return copy_row_ != nullptr ? copy_values_.Text(column) : std::string_view();
    if (batch_ == nullptr) return {};
    return {PQgetvalue(batch_.get(), row_, column),
            static_cast<size_t>(PQgetlength(batch_.get(), row_, column))};
  }
  // The readers above in one call: the value's type and text looked up once.
  TCellView Value(int column) const override {
    TCellView cell;
    if (IsNullAt(column)) return cell;
    const Oid type = TypeAt(column);
    const std::string_view text = ColumnText(column);
    if (IsIntegerType(type) || type == kBoolOid) {
      cell.Class = TValueClass::vcInteger;
      cell.Integer = IntegerOf(type, text);
    } else if (IsFloatType(type)) {
      cell.Class = TValueClass::vcFloat;
      cell.Float = DoubleOf(text);
    } else {
      cell.Class = TValueClass::vcText;
      cell.Text = text;
    }
    return cell;
  }

  // Reads and drops the rows still to come (closing the cursor; a COPY's rows are read to their
  // end, as a COPY cannot be stopped without failing the run's transaction); no-throw, for Reset
  // and the destructor.
  void Discard() noexcept {
    batch_.reset();
    copy_row_.reset();
    if (state_ != TState::Reading) return;
    PGconn* conn = connection_.conn_;
    if (copy_) {
      char* line = nullptr;
      while (PQgetCopyData(conn, &line, 0) > 0) PQfreemem(line);
      DrainResults(conn);
    } else {
      const TRunning running(connection_.cancel_, connection_.socket_);
      if (pending_) DrainResults(conn);
      if (cursor_) PQclear(PQexec(conn, "close nrw_lote"));
    }
    copy_running_.reset();
    pending_ = false;
    cursor_ = false;
    copy_ = false;
    state_ = TState::Done;
    connection_.EndReading(this);
  }

 private:
  enum class TState { Idle, Reading, Done };

  bool IsNullAt(int column) const {
    if (copy_) return copy_row_ == nullptr || copy_values_.IsNull(static_cast<size_t>(column));
    return batch_ == nullptr || PQgetisnull(batch_.get(), row_, column);
  }
  Oid TypeAt(int column) const {
    return copy_ ? copy_types_[static_cast<size_t>(column)] : PQftype(batch_.get(), column);
  }

  void CheckPosition(int position) const {
    if (position < 0 || position >= ParamCount()) {
      throw EDatabaseError(fmt::format("Parâmetro {} inexistente: o comando tem {}. Comando: {}",
                                       position + 1, ParamCount(), FirstLineOf(sql_)));
    }
  }
  // The result's description for the types bound: the server described the statement with the
  // parameter types it inferred, and a bound type of another kind (a date in "select :d") changes
  // the result's types. Described again, once, only then.
  const PGresult* Description() const {
    bool same = true;
    for (size_t i = 0; i < types_.size(); ++i) {
      const Oid inferred = PQparamtype(description_.get(), static_cast<int>(i));
      if (types_[i] != 0 && types_[i] != inferred) same = false;
    }
    if (same || state_ != TState::Idle) return description_.get();
    connection_.CheckIdle(sql_);
    {
      const TRunning running(connection_.cancel_, connection_.socket_);
      description_ = PrepareDescribed(connection_.conn_, sql_, types_, connection_.url_);
    }
    return description_.get();
  }

  void Set(int position, std::string value, Oid type) {
    CheckPosition(position);
    values_[position] = std::move(value);
    types_[position] = type;
  }

  void Start() {
    std::optional<std::string> copy;
    if (ReadsInBatches()) {
      std::vector<TBoundValue> bound;
      for (size_t i = 0; i < values_.size(); ++i) bound.push_back({values_[i], types_[i]});
      copy = CopyOutCommand(sql_, bound);
      // The result's types for the values bound (described before the statement starts).
      if (copy) {
        const PGresult* description = Description();
        copy_types_.clear();
        for (int c = 0; c < PQnfields(description); ++c) {
          copy_types_.push_back(PQftype(description, c));
        }
      }
    }
    connection_.BeginReading(this);
    if (copy) {
      StartCopy(*copy);
      return;
    }
    std::vector<const char*> values;
    values.reserve(values_.size());
    for (const auto& value : values_) values.push_back(value ? value->c_str() : nullptr);
    PGconn* conn = connection_.conn_;
    if (ReadsInBatches()) {
      StartCursor(values);
      return;
    }
    if (PQsendQueryParams(conn, sql_.c_str(), static_cast<int>(values.size()), types_.data(),
                          values.data(), nullptr, nullptr, 0) != 1) {
      connection_.EndReading(this);
      RaiseStatementError(nullptr, conn, connection_.url_, sql_);
    }
    PQsetSingleRowMode(conn);
    state_ = TState::Reading;
  }

  // A query of a read-only connection (always inside its transaction) is read through COPY when
  // its values can go into its text (pg_copy_out.h), else through a cursor, kBatchRows rows a
  // round trip, the next batch asked for as soon as one arrives; other statements, and every
  // statement of a read-write connection (outside a transaction), one row at a time.
  bool ReadsInBatches() const {
    return connection_.read_only_ && PQnfields(description_.get()) > 0 && IsQuery(sql_);
  }

  void StartCursor(const std::vector<const char*>& values) {
    PGconn* conn = connection_.conn_;
    const std::string declare = "declare nrw_lote no scroll cursor for " + sql_;
    TResult declared;
    {
      const TRunning running(connection_.cancel_, connection_.socket_);
      declared.reset(PQexecParams(conn, declare.c_str(), static_cast<int>(values.size()),
                                  types_.data(), values.data(), nullptr, nullptr, 0));
    }
    if (declared == nullptr || !Succeeded(declared.get())) {
      connection_.EndReading(this);
      RaiseStatementError(declared.get(), conn, connection_.url_, sql_);
    }
    cursor_ = true;
    state_ = TState::Reading;
    AskForBatch();
  }

  void StartCopy(const std::string& command) {
    PGconn* conn = connection_.conn_;
    // Running from the start to the last row: a signal cancels the COPY wherever it is.
    copy_running_.emplace(connection_.cancel_, connection_.socket_);
    TResult started;
    if (PQsendQuery(conn, command.c_str()) == 1) started.reset(PQgetResult(conn));
    if (started == nullptr || PQresultStatus(started.get()) != PGRES_COPY_OUT) {
      DrainResults(conn);
      copy_running_.reset();
      connection_.EndReading(this);
      RaiseStatementError(started.get(), conn, connection_.url_, sql_);
    }
    copy_ = true;
    state_ = TState::Reading;
  }

  struct TCopyLineDeleter {
    void operator()(char* line) const { PQfreemem(line); }
  };

  // The next row of the COPY (libpq reads the socket only when it holds no whole row).
  bool FetchFromCopy() {
    copy_row_.reset();
    PGconn* conn = connection_.conn_;
    char* line = nullptr;
    const int length = PQgetCopyData(conn, &line, 0);
    if (length > 0) {
      copy_row_.reset(line);
      if (!copy_values_.Split(std::string_view(line, static_cast<size_t>(length)),
                              copy_types_.size())) {
        Discard();
        throw EDatabaseError(
            fmt::format("O servidor enviou uma linha com outro número de "
                        "colunas que as {} do resultado. Comando: {}",
                        copy_types_.size(), FirstLineOf(sql_)));
      }
      return true;
    }
    // -1: the rows ended; -2: the connection failed. The statement's result follows (its error).
    TResult result(PQgetResult(conn));
    DrainResults(conn);
    copy_ = false;
    Discard();
    if (length != -1 || result == nullptr || !Succeeded(result.get())) {
      RaiseStatementError(result.get(), conn, connection_.url_, sql_);
    }
    return false;
  }

  void AskForBatch() {
    static const std::string fetch = fmt::format("fetch forward {} from nrw_lote", kBatchRows);
    if (PQsendQuery(connection_.conn_, fetch.c_str()) != 1) {
      Discard();
      RaiseStatementError(nullptr, connection_.conn_, connection_.url_, sql_);
    }
    pending_ = true;
  }

  bool Fetch() {
    if (copy_) return FetchFromCopy();
    if (cursor_) return FetchFromBatch();
    batch_.reset();
    PGconn* conn = connection_.conn_;
    TResult result;
    {
      const TRunning running(connection_.cancel_, connection_.socket_);
      result.reset(PQgetResult(conn));
    }
    const ExecStatusType status =
        result != nullptr ? PQresultStatus(result.get()) : PGRES_COMMAND_OK;
    if (status == PGRES_SINGLE_TUPLE) {
      batch_ = std::move(result);
      row_ = 0;
      return true;
    }
    // The last result of the statement: the null result that ends it is read too, or the
    // connection would take no other statement.
    if (result != nullptr) {
      const TRunning running(connection_.cancel_, connection_.socket_);
      DrainResults(conn);
    }
    Discard();
    if (result != nullptr && !Succeeded(result.get())) {
      RaiseStatementError(result.get(), conn, connection_.url_, sql_);
    }
    return false;
  }

  bool FetchFromBatch() {
    if (batch_ != nullptr && ++row_ < PQntuples(batch_.get())) return true;
    batch_.reset();
    if (!pending_) {  // the last batch was short: the cursor has no more rows
      Discard();
      return false;
    }
    PGconn* conn = connection_.conn_;
    TResult result;
    {
      const TRunning running(connection_.cancel_, connection_.socket_);
      result.reset(PQgetResult(conn));
      DrainResults(conn);
    }
    pending_ = false;
    if (result == nullptr || !Succeeded(result.get())) {
      Discard();
      RaiseStatementError(result.get(), conn, connection_.url_, sql_);
    }
    const int rows = PQntuples(result.get());
    if (rows == kBatchRows) AskForBatch();
    if (rows == 0) {
      Discard();
      return false;
    }
    batch_ = std::move(result);
    row_ = 0;
    return true;
  }

  // Rows a round trip: large enough that the round trips cost nothing beside the rows, small
  // enough that two batches of the widest statement stay a few megabytes.
  static constexpr int kBatchRows = 8192;

  TPostgreSQLConnection& connection_;
  std::string sql_;
  mutable TResult description_;
  std::vector<std::optional<std::string>> values_;
  std::vector<Oid> types_;
  TResult batch_;         // the rows at hand: one (single-row mode) or a cursor's batch
  int row_ = 0;           // the current row of batch_
  bool cursor_ = false;   // reading through the cursor nrw_lote
  bool pending_ = false;  // a batch asked for and not yet read
  bool copy_ = false;     // reading the rows of a COPY
  std::vector<Oid> copy_types_;
  std::unique_ptr<char, TCopyLineDeleter> copy_row_;  // the COPY's row at hand
  TCopyOutRow copy_values_;                           // its values
  std::optional<TRunning> copy_running_;              // while a COPY's rows are read
  TState state_ = TState::Idle;
};

// ---------------------------------------------------------------------------------------------
// The connection.

TPostgreSQLConnection::TPostgreSQLConnection(std::string url, bool read_only,
                                             const TSharedSnapshot* shared)
    : url_(Trim(url)), read_only_(read_only || shared != nullptr) {
  CheckServerUrl(url_);
  // The URL's own settings override the defaults before it; the session's encoding follows it.
  // A shared snapshot lives on the one server that exported it: its host and port override the
  // URL's list.
  std::vector<const char*> keywords = {
      "connect_timeout",  "keepalives", "keepalives_idle",           "keepalives_interval",
      "keepalives_count", "dbname",     "fallback_application_name", "client_encoding"};
  std::vector<const char*> values = {"10",
                                     "1",
                                     kKeepaliveIdleSeconds,
                                     kKeepaliveIntervalSeconds,
                                     kKeepaliveCount,
                                     url_.c_str(),
                                     "nrwhost",
                                     "UTF8"};
  if (shared != nullptr) {
    keywords.insert(keywords.end(), {"host", "port"});
    values.insert(values.end(), {shared->Host.c_str(), shared->Port.c_str()});
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  conn_ = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (conn_ == nullptr) throw EDatabaseError("Memória insuficiente para conectar ao servidor.");
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string message = ConnectFailureMessage(url_, PQerrorMessage(conn_));
    PQfinish(conn_);
    conn_ = nullptr;
    throw EDatabaseError(message);
  }
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  // Prepared now: a signal handler can only use what exists already.
  cancel_ = PQgetCancel(conn_);
  socket_ = PQsocket(conn_);
  try {
    // The session's settings in two round trips (a run opens a connection for each reader):
    // the query that pins the search_path cannot share one with the transaction's start, which
    // must come before any query of it.
    Run("set datestyle to 'ISO, YMD'; set intervalstyle to 'postgres'; " + SearchPathCommand());
    if (read_only_) {
      // Queries read through cursors (TPgStatement) are read whole: planned for every row, not
      // for the first tenth.
      std::string begin =
          "set cursor_tuple_fraction to 1; begin isolation level repeatable read read only";
      if (shared != nullptr) {
        begin += fmt::format("; set transaction snapshot '{}'", SnapshotId(*shared));
      }
      Run(begin);
    }
  } catch (...) {
    PQfreeCancel(cancel_);
    PQfinish(conn_);
    throw;
  }
}

TPostgreSQLConnection::~TPostgreSQLConnection() {
  if (reading_ != nullptr) reading_->Discard();
  for (std::atomic<PGcancel*>& running : g_running_cancel) {
    PGcancel* expected = cancel_;
    running.compare_exchange_strong(expected, nullptr);
  }
  PQfreeCancel(cancel_);
  // A read-only snapshot ends with the session; nothing of it needs committing.
  PQfinish(conn_);
}

// Numbers here are those of the SQL: 1 gives "$1", which the Bind methods address as position 0.
std::string TPostgreSQLConnection::Placeholder(int position) const {
  return fmt::format("${}", position);
}

void TPostgreSQLConnection::CheckIdle(std::string_view sql) const {
  if (reading_ == nullptr) return;
  throw EDatabaseError(
      fmt::format("Outro comando ainda está lendo linhas nesta conexão ({}). Comando: {}",
                  FirstLineOf(reading_->Sql()), FirstLineOf(sql)));
}

void TPostgreSQLConnection::BeginReading(TPgStatement* statement) {
  CheckIdle(statement->Sql());
  reading_ = statement;
}

void TPostgreSQLConnection::EndReading(const TPgStatement* statement) {
  // A statement that does not hold the claim changes nothing.
  if (reading_ == statement) reading_ = nullptr;
}

void TPostgreSQLConnection::Run(std::string_view command) {
  CheckIdle(command);
  const std::string text(command);
  TResult result;
  {
    const TRunning running(cancel_, socket_);
    result.reset(PQexec(conn_, text.c_str()));
  }
  if (result == nullptr || !Succeeded(result.get())) {
    RaiseStatementError(result.get(), conn_, url_, command);
  }
}

std::unique_ptr<IStatement> TPostgreSQLConnection::Prepare(std::string_view sql) {
  CheckIdle(sql);
  std::string text(sql);
  TResult description;
  {
    const TRunning running(cancel_, socket_);
    description = PrepareDescribed(conn_, text, {}, url_);
  }
  return std::make_unique<TPgStatement>(*this, std::move(text), std::move(description));
}

void TPostgreSQLConnection::ExecuteScript(std::string_view script) {
  Run(script);
}

bool TPostgreSQLConnection::TableExists(std::string_view table) {
  // Unquoted names are folded to lower case by the server, as the schema writes them. One round
  // trip: the checks ask for every table of the book on every connection of a run.
  constexpr const char* kSql =
      "select 1 from pg_catalog.pg_class c where c.relname = lower($1) "
      "and c.relkind in ('r', 'p', 'v', 'm', 'f') and pg_catalog.pg_table_is_visible(c.oid)";
  CheckIdle(kSql);
  const std::string name(table);
  const char* const values[] = {name.c_str()};
  TResult result;
  {
    const TRunning running(cancel_, socket_);
    result.reset(PQexecParams(conn_, kSql, 1, nullptr, values, nullptr, nullptr, 0));
  }
  if (result == nullptr || !Succeeded(result.get())) {
    RaiseStatementError(result.get(), conn_, url_, kSql);
  }
  return PQntuples(result.get()) > 0;
}

void TPostgreSQLConnection::BeginTransaction() {
  // A read-only connection is already inside the constructor's transaction, so its first level is
  // savepoint nrw_nivel_1. On a read-write one the first level is "begin" and the second savepoint
  // nrw_nivel_2.
  const bool savepoint = read_only_ || depth_ > 0;
  Run(savepoint ? fmt::format("savepoint nrw_nivel_{}", depth_ + 1) : std::string("begin"));
  // Counted only once the server has accepted the level.
  ++depth_;
}

void TPostgreSQLConnection::Commit() {
  if (depth_ == 0) throw EDatabaseError("Commit sem transação aberta.");
  // With depth_ 2 this releases nrw_nivel_2; with depth_ 1 it commits, unless read only. If Run
  // raises, depth_ keeps the level, so Rollback can still close it.
  const bool savepoint = read_only_ || depth_ > 1;
  Run(savepoint ? fmt::format("release savepoint nrw_nivel_{}", depth_) : std::string("commit"));
  --depth_;
}

void TPostgreSQLConnection::Rollback() {
  if (depth_ == 0) throw EDatabaseError("Rollback sem transação aberta.");
  const bool savepoint = read_only_ || depth_ > 1;
  // Lowered before Run, so the level counts as closed even if the command raises.
  const int level = depth_--;
  // Rolling back to a savepoint leaves it defined, hence the release after it.
  Run(savepoint ? fmt::format(
                      "rollback to savepoint nrw_nivel_{0}; release savepoint nrw_nivel_{0}", level)
                : std::string("rollback"));
}

std::unique_ptr<IConnection> TPostgreSQLConnection::OpenSideReader() {
  if (!read_only_) return nullptr;
  return OpenPostgreSQLSnapshot(url_, ShareSnapshot());
}

TSharedSnapshot TPostgreSQLConnection::ShareSnapshot() {
  if (!read_only_) throw EDatabaseError("Só uma conexão de leitura compartilha o seu instantâneo.");
  CheckIdle("select pg_export_snapshot()");
  TResult result;
  {
    const TRunning running(cancel_, socket_);
    result.reset(PQexec(conn_, "select pg_export_snapshot()"));
  }
  if (result == nullptr || PQresultStatus(result.get()) != PGRES_TUPLES_OK ||
      PQntuples(result.get()) != 1) {
    RaiseStatementError(result.get(), conn_, url_, "select pg_export_snapshot()");
  }
  return {Host(), Port(), PQgetvalue(result.get(), 0, 0)};
}

std::string TPostgreSQLConnection::Host() const {
  const char* host = PQhost(conn_);
  return host != nullptr ? host : "";
}

std::string TPostgreSQLConnection::Port() const {
  const char* port = PQport(conn_);
  return port != nullptr ? port : "";
}

int TPostgreSQLConnection::BackendPid() const {
  return PQbackendPID(conn_);
}

// The connection keeps ownership of the handle: the caller must not finish it. Idleness is checked
// only at the moment of this call.
pg_conn* TPostgreSQLConnection::HandleForCopy() {
  CheckIdle("copy");
  return conn_;
}

// With no result, the text is libpq's latest error, so call this before another libpq call
// replaces it. The argument takes the place of the SQL in the message.
void TPostgreSQLConnection::RaiseConnectionError(std::string_view what) const {
  RaiseStatementError(nullptr, conn_, url_, what);
}

std::string TPostgreSQLConnection::Option(std::string_view keyword) const {
  return ConnectionOption(conn_, keyword);
}

std::string TPostgreSQLConnection::SearchPathCommand() const {
  const std::string schema = SearchPathOfOptions(ConnectionOption(conn_, "options"));
  const std::string path = (schema.empty() ? std::string("public") : schema) + ", pg_catalog";
  // The schema comes from the URL: quoted by libpq for the connection's encoding.
  std::unique_ptr<char, decltype(&PQfreemem)> literal(
      PQescapeLiteral(conn_, path.c_str(), path.size()), &PQfreemem);
  if (literal == nullptr) RaiseConnectionError("search_path");
  return fmt::format("select pg_catalog.set_config('search_path', {}, false)", literal.get());
}

namespace {

// The cancel of one running statement. PQcancel connects to the server and then waits for it to
// close that connection, both without a time limit: a server whose machine is gone (packets
// dropped) holds the connect for minutes, and one whose postmaster is stopped never closes. So it
// runs in a child process of its own, which is killed when the server's time to answer is up.
struct TCancelling {
  pid_t Child = -1;
  int Result = -1;  // the child's pipe, until it says whether the request was sent
  int Socket = -1;  // the connection's, until the server answers or the connection is cut
};

int64_t NowMilliseconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Only async-signal-safe calls, in the child too: _Fork runs no fork handlers, and PQcancel is
// meant for signal handlers.
bool StartCancel(PGcancel* cancel, TCancelling& cancelling) noexcept {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t child = ::_Fork();
  if (child == 0) {
    ::close(ends[0]);
    char error[256];
    const char sent = PQcancel(cancel, error, sizeof error) == 1 ? 1 : 0;
    while (::write(ends[1], &sent, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return false;
  }
  cancelling.Child = child;
  cancelling.Result = ends[0];
  return true;
}

void Cut(int& socket) noexcept {
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
  socket = -1;
}

// Waits, until the deadline, for the children to say whether they sent their requests and for
// the servers to answer them on the statements' connections; a connection whose request could not
// be sent is cut at once. True when a request was sent.
bool AwaitCancels(TCancelling* cancels, size_t count, int64_t deadline) noexcept {
  bool any = false;
  while (true) {
    pollfd waited[2 * kRunningSlots];
    TCancelling* owners[2 * kRunningSlots];
    nfds_t watched = 0;
    for (size_t i = 0; i < count; ++i) {
      for (const int fd : {cancels[i].Result, cancels[i].Socket}) {
        if (fd < 0) continue;
        waited[watched] = pollfd{fd, POLLIN, 0};
        owners[watched++] = &cancels[i];
      }
    }
    const int64_t left = deadline - NowMilliseconds();
    if (watched == 0 || left <= 0) return any;
    if (::poll(waited, watched, static_cast<int>(left)) < 0 && errno != EINTR) return any;
    for (nfds_t i = 0; i < watched; ++i) {
      if (waited[i].revents == 0) continue;
      TCancelling& cancelling = *owners[i];
      if (waited[i].fd != cancelling.Result) {
        cancelling.Socket = -1;  // answered
        continue;
      }
      char sent = 0;
      ssize_t got = 0;
      do {
        got = ::read(cancelling.Result, &sent, 1);
      } while (got < 0 && errno == EINTR);
      ::close(cancelling.Result);
      cancelling.Result = -1;
      if (got == 1 && sent != 0) {
        any = true;
      } else {
        Cut(cancelling.Socket);
      }
    }
  }
}

}  // namespace

bool CancelRunningServerStatement() noexcept {
  const int saved_errno = errno;
  // The server answers a cancel with the statement's error: until it does, the run waits in
  // libpq for it. One that cannot answer is not waited for: its connection is cut, and the
  // statement fails as on a lost connection. The cancels run side by side, under one deadline.
  const int64_t deadline = NowMilliseconds() + kCancelAnswerMilliseconds;
  TCancelling cancels[kRunningSlots];
  size_t count = 0;
  for (size_t i = 0; i < kRunningSlots; ++i) {
    PGcancel* cancel = g_running_cancel[i].load();
    if (cancel == nullptr) continue;
    TCancelling& cancelling = cancels[count++];
    cancelling.Socket = g_running_socket[i].load() - 1;
    if (!StartCancel(cancel, cancelling)) Cut(cancelling.Socket);
  }
  const bool any = AwaitCancels(cancels, count, deadline);
  for (size_t i = 0; i < count; ++i) {
    TCancelling& cancelling = cancels[i];
    Cut(cancelling.Socket);
    if (cancelling.Child < 0) continue;
    // A child that has not answered is still connecting or waiting for the server.
    if (cancelling.Result >= 0) {
      ::kill(cancelling.Child, SIGKILL);
      ::close(cancelling.Result);
    }
    while (::waitpid(cancelling.Child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  errno = saved_errno;
  return any;
}

std::unique_ptr<IConnection> OpenPostgreSQLDatabase(std::string url, bool read_only) {
  return std::make_unique<TPostgreSQLConnection>(std::move(url), read_only);
}

std::unique_ptr<IConnection> OpenPostgreSQLSnapshot(std::string url,
                                                    const TSharedSnapshot& shared) {
  return std::make_unique<TPostgreSQLConnection>(std::move(url), true, &shared);
}

TPostgreSQLConnection* AsPostgreSQL(IConnection& connection) {
  return dynamic_cast<TPostgreSQLConnection*>(&connection);
}

}  // namespace nrw
