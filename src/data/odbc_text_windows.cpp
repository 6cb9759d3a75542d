// Windows: the wide API, UTF-16 converted from and to UTF-8 here, so that no character depends
// on the process's code page or on whether the driver is a Unicode one.
#include <array>
#include <vector>

#include "data/odbc_diagnostics.h"
#include "data/odbc_text.h"
#include "nrw/rtl/windows_api.h"

namespace nrw::odbc {
namespace {

SQLWCHAR* Chars(std::wstring& text) {
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Reads a text result whose length (in characters or bytes, as `in_bytes` says) is told first:
// a second call when the first buffer was short.
template <class Call>
std::string ReadText(bool in_bytes, Call call) {
  std::vector<SQLWCHAR> buffer(256);
  const auto room = [&] {
    return static_cast<SQLSMALLINT>(in_bytes ? buffer.size() * sizeof(SQLWCHAR) : buffer.size());
  };
  const auto characters = [&](SQLSMALLINT length) {
    return static_cast<size_t>(in_bytes ? length / static_cast<SQLSMALLINT>(sizeof(SQLWCHAR))
                                        : length);
  };
  SQLSMALLINT length = 0;
  SQLRETURN rc = call(buffer.data(), room(), &length);
  if (SQL_SUCCEEDED(rc) && characters(length) >= buffer.size()) {
    buffer.resize(characters(length) + 1);
    rc = call(buffer.data(), room(), &length);
  }
  if (!SQL_SUCCEEDED(rc) || length <= 0) return {};
  const size_t size = std::min(characters(length), buffer.size() - 1);
  return Utf8FromWide({reinterpret_cast<const wchar_t*>(buffer.data()), size});
}

}  // namespace

SQLRETURN DriverConnect(SQLHDBC connection, std::string_view connection_string) {
  std::wstring text = WideFromUtf8(connection_string);
  SQLSMALLINT out_length = 0;
  return SQLDriverConnectW(connection, nullptr, Chars(text), static_cast<SQLSMALLINT>(text.size()),
                           nullptr, 0, &out_length, SQL_DRIVER_NOPROMPT);
}

SQLRETURN Prepare(SQLHSTMT statement, std::string_view sql) {
  std::wstring text = WideFromUtf8(sql);
  return SQLPrepareW(statement, Chars(text), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN ExecDirect(SQLHSTMT statement, std::string_view sql) {
  std::wstring text = WideFromUtf8(sql);
  return SQLExecDirectW(statement, Chars(text), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN ListTables(SQLHSTMT statement) {
  std::wstring types = L"TABLE,VIEW";
  return SQLTablesW(statement, nullptr, 0, nullptr, 0, nullptr, 0, Chars(types),
                    static_cast<SQLSMALLINT>(types.size()));
}

std::string Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  return JoinDiagnostics<SQLWCHAR>(
      [&](SQLSMALLINT record, SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* message,
          SQLSMALLINT room, SQLSMALLINT* length) {
        return SQLGetDiagRecW(handle_type, handle, record, state, native, message, room, length);
      },
      [](const SQLWCHAR* characters, size_t count) {
        return Utf8FromWide({reinterpret_cast<const wchar_t*>(characters), count});
      });
}

std::string ColumnName(SQLHSTMT statement, SQLUSMALLINT column) {
  return ReadText(false, [&](SQLWCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN column_size = 0;
    return SQLDescribeColW(statement, column, buffer, size, length, &type, &column_size, &digits,
                           &nullable);
  });
}

std::string ColumnAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field) {
  return ReadText(true, [&](SQLWCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    return SQLColAttributeW(statement, column, field, buffer, size, length, nullptr);
  });
}

std::string InfoText(SQLHDBC connection, SQLUSMALLINT info) {
  return ReadText(true, [&](SQLWCHAR* buffer, SQLSMALLINT size, SQLSMALLINT* length) {
    return SQLGetInfoW(connection, info, buffer, size, length);
  });
}

SQLRETURN GetText(SQLHSTMT statement, SQLUSMALLINT column, std::string& text, bool& is_null) {
  is_null = false;
  std::wstring wide;
  std::array<SQLWCHAR, 2048> buffer;
  const auto room = static_cast<SQLLEN>((buffer.size() - 1) * sizeof(SQLWCHAR));
  SQLRETURN result = SQL_SUCCESS;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(statement, column, SQL_C_WCHAR, buffer.data(),
                   static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return rc;
    result = rc;
    if (indicator == SQL_NULL_DATA) {
      is_null = true;
      break;
    }
    const bool truncated = indicator == SQL_NO_TOTAL || indicator > room;
    const SQLLEN bytes = truncated ? room : indicator;
    wide.append(reinterpret_cast<const wchar_t*>(buffer.data()),
                static_cast<size_t>(bytes) / sizeof(SQLWCHAR));
    if (!truncated) break;
  }
  text = Utf8FromWide(wide);
  return result;
}

void TTextParameter::Assign(std::string_view utf8) {
  const std::wstring wide = WideFromUtf8(utf8);
  bytes_.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  bytes_.append(sizeof(wchar_t), '\0');
  byte_length_ = static_cast<SQLLEN>(wide.size() * sizeof(wchar_t));
  characters_ = wide.size();
}

SQLSMALLINT TTextParameter::CType() const {
  return SQL_C_WCHAR;
}

SQLSMALLINT TTextParameter::SqlType() const {
  return SQL_WVARCHAR;
}

}  // namespace nrw::odbc
