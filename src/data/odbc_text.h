// UTF-8 text into and out of ODBC calls, in the form the platform's driver manager keeps
// without loss. unixODBC passes the narrow API's bytes through to the driver (UTF-8 drivers);
// Windows reads narrow text in the process's code page, so there the wide API (UTF-16) is the
// one that carries every character to any driver. Each call returns its SQLRETURN: the caller
// checks it and reads the diagnostics.
#pragma once

#include <string>
#include <string_view>

#include "data/odbc_api.h"

namespace nrw::odbc {

SQLRETURN DriverConnect(SQLHDBC connection, std::string_view connection_string);
SQLRETURN Prepare(SQLHSTMT statement, std::string_view sql);
SQLRETURN ExecDirect(SQLHSTMT statement, std::string_view sql);
// Every table and view the data source lists (SQLTables); the name is column 3.
SQLRETURN ListTables(SQLHSTMT statement);

// The handle's diagnostic records, "message (SQLSTATE)" joined by "; "; empty when none.
std::string Diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);
std::string ColumnName(SQLHSTMT statement, SQLUSMALLINT column);
// A text attribute of a result column (SQLColAttribute: type name, table name).
std::string ColumnAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field);
std::string InfoText(SQLHDBC connection, SQLUSMALLINT info);

// The current row's value of the column into `text`; `is_null` tells a null apart from an
// empty text. Long values are read in pieces.
SQLRETURN GetText(SQLHSTMT statement, SQLUSMALLINT column, std::string& text, bool& is_null);

// A text parameter in the encoding the driver manager takes, for SQLBindParameter. Its data
// stays where it is until the next Assign.
class TTextParameter {
 public:
  void Assign(std::string_view utf8);
  SQLSMALLINT CType() const;
  SQLSMALLINT SqlType() const;
  SQLPOINTER Data() { return bytes_.data(); }
  SQLLEN* ByteLength() { return &byte_length_; }
  SQLULEN ColumnSize() const { return characters_ == 0 ? 1 : characters_; }

 private:
  std::string bytes_;  // UTF-8, or UTF-16 code units, with room for a terminator
  SQLLEN byte_length_ = 0;
  SQLULEN characters_ = 0;
};

}  // namespace nrw::odbc
