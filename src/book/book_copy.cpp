#include "nrw/book/book_copy.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string_view>

#include "data/pg_copy.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"
#include "nrw/data/postgresql_connection.h"
#include "nrw/rtl/exceptions.h"

namespace nrw {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool IsTaxRowTable(std::string_view table) {
  return table == "LCTOFISENTIMPOSTO" || table == "LCTOFISSAIIMPOSTO";
}

// A book may lack the table of its tax kinds; its copy lacks it too.
bool OptionalTable(std::string_view table) {
  return table == kTaxKindTable;
}

std::vector<std::string> ColumnsOf(const IStatement& statement) {
  std::vector<std::string> columns;
  for (int c = 0; c < statement.ColumnCount(); ++c) columns.push_back(statement.ColumnName(c));
  return columns;
}

void AddValue(const IStatement& statement, int column, TPgCopyIn& copy) {
  switch (statement.ValueClass(column)) {
    case TValueClass::vcNull:
      copy.AddNull();
      break;
    case TValueClass::vcInteger:
      copy.AddInt64(statement.ColumnInt64(column));
      break;
    case TValueClass::vcFloat:
      copy.AddDouble(statement.ColumnDouble(column));
      break;
    case TValueClass::vcText:
    case TValueClass::vcBlob:
      copy.AddText(statement.ColumnText(column));
      break;
  }
}

int64_t CopyTable(IConnection& source, TPostgreSQLConnection& target, const std::string& table,
                  bool freeze) {
  const auto rows = source.Prepare("select * from " + table);
  const int columns = rows->ColumnCount();
  TPgCopyIn copy(target, table, ColumnsOf(*rows), freeze);
  while (rows->Step()) {
    for (int c = 0; c < columns; ++c) AddValue(*rows, c, copy);
    copy.EndRow();
  }
  return copy.Finish();
}

}  // namespace

TCopySummary CopyBook(IConnection& source, TPostgreSQLConnection& target,
                      const TSchemaLayout& layout, const TCopyProgress& progress) {
  const auto start = std::chrono::steady_clock::now();
  const std::string tables = SchemaTablesSQL(target.Dialect(), layout);
  std::vector<std::string> copied_tables;
  for (const std::string& table : SchemaTables()) {
    if (source.TableExists(table)) {
      copied_tables.push_back(table);
      continue;
    }
    if (!OptionalTable(table)) {
      throw EDatabaseError(
          fmt::format("O banco de origem {} não tem a tabela {}.", source.Target(), table));
    }
  }
  CheckNoSchemaTables(target);

  TCopySummary summary;
  TTransaction transaction(target);
  target.ExecuteScript(tables);
  for (const std::string& table : SchemaTables()) {
    if (std::find(copied_tables.begin(), copied_tables.end(), table) == copied_tables.end()) {
      target.ExecuteScript(fmt::format("drop table {}", table));
    }
  }
  for (const std::string& table : copied_tables) {
    // Rows written into a table created in this transaction can be frozen at once; the server
    // allows it only for plain tables.
    const auto table_start = std::chrono::steady_clock::now();
    TCopiedTable copied{table, CopyTable(source, target, table, !layout.Partitioned)};
    copied.Seconds = SecondsSince(table_start);
    if (IsTaxRowTable(table)) {
      summary.TaxRows += copied.Rows;
      summary.TaxRowSeconds += copied.Seconds;
    }
    summary.Tables.push_back(copied);
    if (progress) progress(copied);
  }
  target.ExecuteScript(SchemaIndexesSQL(layout));
  target.ExecuteScript(SchemaAnalyzeSQL(layout));
  transaction.Commit();
  summary.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return summary;
}

}  // namespace nrw
