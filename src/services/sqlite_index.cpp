#include "services/sqlite_index.h"

#include <fmt/format.h>

#include <map>

#include "data/named_params.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/text.h"

namespace nrw {
namespace {

std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

}  // namespace

std::string SQLiteIndexLeading(IConnection& connection, std::string_view table,
                               const std::vector<std::string>& columns) {
  if (connection.Dialect() != "sqlite") return {};
  const auto indexes =
      PrepareNamed(connection, "select name from pragma_index_list(:pTabela) where partial = 0",
                   {{"pTabela", Variant(std::string(table))}});
  std::vector<std::string> wanted;
  for (const std::string& column : columns) wanted.push_back(UpperCase(column));
  while (indexes->Step()) {
    const std::string name(indexes->ColumnText(0));
    const auto leading = PrepareNamed(
        connection,
        fmt::format("select name, upper(coll) = 'BINARY' from pragma_index_xinfo(:pIndice) "
                    "where key = 1 order by seqno limit {}",
                    wanted.size()),
        {{"pIndice", Variant(name)}});
    std::vector<std::string> names;
    while (leading->Step()) {
      // Another collation would make values equal that the statements tell apart.
      names.push_back(leading->ColumnInt64(1) != 0 ? UpperCase(std::string(leading->ColumnText(0)))
                                                   : std::string());
    }
    if (names == wanted) return Quoted(name);
  }
  return {};
}

}  // namespace nrw
