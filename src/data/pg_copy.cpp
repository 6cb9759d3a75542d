#include "data/pg_copy.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <libpq-fe.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "nrw/data/postgresql_connection.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

// Large enough that the per-call cost of libpq vanishes, small enough to stay in cache.
constexpr size_t kBlockSize = 256 * 1024;

struct TResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TResult = std::unique_ptr<PGresult, TResultDeleter>;

std::string ErrorText(const PGresult* result, const PGconn* conn) {
  const char* primary =
      result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary != nullptr) {
    const char* context = PQresultErrorField(result, PG_DIAG_CONTEXT);
    return context != nullptr ? fmt::format("{} ({})", primary, context) : primary;
  }
  return Trim(PQerrorMessage(conn));
}

// The names go into the COPY statement's text: only plain identifiers are let through (a source
// file's column names are outside input).
void CheckIdentifier(std::string_view name, std::string_view table) {
  const auto plain = [](char c, bool first) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (!first && c >= '0' && c <= '9');
  };
  bool valid = !name.empty() && name.size() <= 63;
  for (size_t i = 0; valid && i < name.size(); ++i) valid = plain(name[i], i == 0);
  if (!valid) {
    throw EDatabaseError(fmt::format(
        "Nome de coluna ou tabela inválido para a carga da tabela {}: '{}' (use letras, dígitos e "
        "_)",
        table, name));
  }
}

}  // namespace

TPgCopyIn::TPgCopyIn(TPostgreSQLConnection& connection, std::string_view table,
                     const std::vector<std::string>& columns, bool freeze)
    : connection_(connection), table_(table) {
  CheckIdentifier(table_, table_);
  for (const std::string& column : columns) CheckIdentifier(column, table_);
  PGconn* conn = connection_.HandleForCopy();
  const std::string sql = fmt::format("copy {} ({}) from stdin{}", table_, fmt::join(columns, ", "),
                                      freeze ? " with (freeze)" : "");
  const TResult result(PQexec(conn, sql.c_str()));
  if (result == nullptr || PQresultStatus(result.get()) != PGRES_COPY_IN) {
    open_ = false;
    throw EDatabaseError(fmt::format("Erro do banco de dados ao carregar a tabela {}: {}", table_,
                                     ErrorText(result.get(), conn)));
  }
  buffer_.reserve(kBlockSize + 4096);
}

TPgCopyIn::~TPgCopyIn() {
  if (!open_) return;
  PGconn* conn = connection_.HandleForCopy();
  PQputCopyEnd(conn, "carga interrompida");
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
}

void TPgCopyIn::Separate() {
  if (row_started_) buffer_.push_back('\t');
  row_started_ = true;
}

void TPgCopyIn::AddNull() {
  Separate();
  buffer_.append("\\N");
}

void TPgCopyIn::AddInt64(int64_t value) {
  Separate();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  buffer_.append(digits, end);
}

void TPgCopyIn::AddDouble(double value) {
  if (std::isnan(value)) {
    AddText("NaN");
    return;
  }
  Separate();
  // The shortest text that reads back as the same double; a DECIMAL column rounds it.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  buffer_.append(digits, end);
}

void TPgCopyIn::AddText(std::string_view value) {
  Separate();
  for (const char c : value) {
    switch (c) {
      case '\\':
        buffer_.append("\\\\");
        break;
      case '\t':
        buffer_.append("\\t");
        break;
      case '\n':
        buffer_.append("\\n");
        break;
      case '\r':
        buffer_.append("\\r");
        break;
      default:
        buffer_.push_back(c);
    }
  }
}

void TPgCopyIn::EndRow() {
  buffer_.push_back('\n');
  row_started_ = false;
  ++rows_;
  if (buffer_.size() >= kBlockSize) Flush();
}

void TPgCopyIn::Flush() {
  if (buffer_.empty()) return;
  PGconn* conn = connection_.HandleForCopy();
  if (PQputCopyData(conn, buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
    connection_.RaiseConnectionError("copy " + table_);
  }
  buffer_.clear();
}

int64_t TPgCopyIn::Finish() {
  Flush();
  PGconn* conn = connection_.HandleForCopy();
  open_ = false;
  if (PQputCopyEnd(conn, nullptr) != 1) connection_.RaiseConnectionError("copy " + table_);
  TResult result(PQgetResult(conn));
  std::string error;
  if (result == nullptr || PQresultStatus(result.get()) != PGRES_COMMAND_OK) {
    error = ErrorText(result.get(), conn);
  }
  while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
  if (!error.empty()) {
    throw EDatabaseError(
        fmt::format("Erro do banco de dados ao carregar a tabela {}: {}", table_, error));
  }
  return rows_;
}

}  // namespace nrw
