// unixODBC: the narrow API carries UTF-8 unchanged between the host and the driver.
#include <array>
#include <vector>

#include "data/odbc_diagnostics.h"
#include "data/odbc_text.h"

namespace nrw::odbc {
namespace {

SQLCHAR* Chars(std::string_view text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
}

SQLINTEGER Length(std::string_view text) {
  return static_cast<SQLINTEGER>(text.size());
}

// Reads a text result whose length is told first: a second call when the first buffer was
// short.
template <class Call>
std::string ReadText(Call call) {
  std::vector<SQLCHAR> buffer(256);
  SQLSMALLINT length = 0;
  SQLRETURN rc = call(buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
  if (SQL_SUCCEEDED(rc) && length >= static_cast<SQLSMALLINT>(buffer.size())) {
    buffer.resize(static_cast<size_t>(length) + 1);
    rc = call(buffer.data(), static_cast<SQLSMALLINT>(buffer.size()), &length);
  }
  if (!SQL_SUCCEEDED(rc) || length <= 0) return {};
  const size_t size = std::min(static_cast<size_t>(length), buffer.size() - 1);
  return std::string(reinterpret_cast<const char*>(buffer.data()), size);
}

}  // namespace

SQLRETURN DriverConnect(SQLHDBC connection, std::string_view connection_string) {
  const std::string text(connection_string);
  SQLSMALLINT out_length = 0;
  return SQLDriverConnect(connection, nullptr, Chars(text), static_cast<SQLSMALLINT>(text.size()),
                          nullptr, 0, &out_length, SQL_DRIVER_NOPROMPT);
}

SQLRETURN Prepare(SQLHSTMT statement, std::string_view sql) {
  return SQLPrepare(statement, Chars(sql), Length(sql));
}

SQLRETURN ExecDirect(SQLHSTMT statement, std::string_view sql) {
  return SQLExecDirect(statement, Chars(sql), Length(sql));
}

SQLRETURN ListTables(SQLHSTMT statement) {
  static const std::string_view kTypes = "TABLE,VIEW";
  return SQLTables(statement, nullptr, 0, nullptr, 0, nullptr, 0, Chars(kTypes),
                   static_cast<SQLSMALLINT>(kTypes.size()));
}

std::string Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  return JoinDiagnostics<SQLCHAR>(
      [&](SQLSMALLINT record, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
          SQLSMALLINT room, SQLSMALLINT* length) {
        return SQLGetDiagRec(handle_type, handle, record, state, native, message, room, length);
      },
      [](const SQLCHAR* characters, size_t count) {
        return std::string(reinterpret_cast<const char*>(characters), count);
      });
}

std::string ColumnName(SQLHSTMT statement, SQLUSMALLINT column) {
  return ReadText([&](SQLCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN column_size = 0;
    return SQLDescribeCol(statement, column, buffer, size, length, &type, &column_size, &digits,
                          &nullable);
  });
}

std::string ColumnAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  return ReadText([&](SQLCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    return SQLColAttribute(statement, column, field, buffer, size, length, nullptr);
  });
}

std::string InfoText(SQLHDBC connection, SQLUSMALLINT info) {
  return ReadText([&](SQLCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    return SQLGetInfo(connection, info, buffer, size, length);
  });
}

SQLRETURN GetText(SQLHSTMT statement, SQLUSMALLINT column, std::string& text, bool& is_null) {
  text.clear();
  is_null = false;
  std::array<char, 4096> buffer;
  const auto room = static_cast<SQLLEN>(buffer.size() - 1);  // less the terminator
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(statement, column, SQL_C_CHAR, buffer.data(),
                                    static_cast<SQLLEN>(buffer.size()), &indicator);
    if (rc == SQL_NO_DATA) return SQL_SUCCESS;
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (indicator == SQL_NULL_DATA) {
      is_null = true;
      return rc;
    }
    const bool truncated = indicator == SQL_NO_TOTAL || indicator > room;
    text.append(buffer.data(), static_cast<size_t>(truncated ? room : indicator));
    if (!truncated) return rc;
  }
}

void TTextParameter::Assign(std::string_view utf8) {
  bytes_.assign(utf8);
  bytes_.push_back('\0');
  byte_length_ = static_cast<SQLLEN>(utf8.size());
  characters_ = utf8.size();
}

SQLSMALLINT TTextParameter::CType() const {
  return SQL_C_CHAR;
}

SQLSMALLINT TTextParameter::SqlType() const {
  return SQL_VARCHAR;
}

}  // namespace nrw::odbc
