#include "nrwhost/copy_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "nrw/book/book_copy.h"
#include "nrw/book/schema.h"
#include "nrw/book/sharded_book.h"
#include "nrw/data/connection.h"
#include "nrw/data/postgresql_connection.h"
#include "nrwhost/data_servers.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

namespace {

void CheckOptions(const TCopyOptions& options) {
  if (options.From.empty()) throw EUsage("indique o banco de origem com --from ARQUIVO.sqlite");
  if (options.To.empty()) throw EUsage("indique o servidor de destino com --to postgresql://...");
  if (IsServerUrl(options.From)) {
    throw EUsage(fmt::format("--from: a origem é um arquivo SQLite, não um servidor: {}",
                             RedactServerUrl(options.From)));
  }
  if (!IsServerUrl(options.To)) {
    throw EUsage(fmt::format(
        "--to: o destino é um servidor PostgreSQL (postgresql://...), não um arquivo: {}",
        options.To));
  }
}

std::string Thousands(int64_t value) {
  std::string digits = std::to_string(value);
  for (int pos = static_cast<int>(digits.size()) - 3; pos > 0; pos -= 3) {
    digits.insert(static_cast<size_t>(pos), ".");
  }
  return digits;
}

// "1,5": one decimal, with the decimal comma of the messages.
std::string Seconds(double seconds) {
  std::string text = fmt::format("{:.1f}", seconds);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

}  // namespace

void RunCopy(const TCopyOptions& options, std::ostream& out) {
  CheckOptions(options);
  CheckDataServers(options.Partitioned, options.DataServers);
  const auto source = AsUsage([&] { return OpenConnection(options.From, true); });
  const auto target = OnDatabase(options.To, [&] {
    auto connection = OpenPostgreSQLDatabase(options.To, false);
    try {
      CheckNoSchemaTables(*connection);
    } catch (const EDatabaseError& error) {
      throw EUsage(error.what());
    }
    return connection;
  });
  const auto progress = [&out](const TCopiedTable& table) {
    out << fmt::format("{}: {} linhas em {} s\n", table.Table, Thousands(table.Rows),
                       Seconds(table.Seconds))
        << std::flush;
  };
  const TCopySummary summary = OnDatabase(options.To, [&] {
    TSchemaLayout layout{.Partitioned = options.Partitioned};
    std::optional<TDataServerTables> data_servers;
    if (!options.DataServers.empty()) {
      data_servers.emplace(PrepareDataServers(options.DataServers));
      layout.DataServers = data_servers->Servers();
    }
    TCopySummary copied = CopyBook(*source, *AsPostgreSQL(*target), layout, progress);
    if (data_servers) {
      data_servers->Keep();
      data_servers->Analyze();
    }
    return copied;
  });
  const int64_t per_second =
      summary.TaxRowSeconds > 0
          ? static_cast<int64_t>(static_cast<double>(summary.TaxRows) / summary.TaxRowSeconds)
          : 0;
  out << fmt::format(
      "Banco copiado de {} para {}{}{}: {} lançamentos de imposto em {} s ({} lançamentos por "
      "segundo na carga dos impostos).\n",
      options.From, target->Target(), options.Partitioned ? " (particionado por empresa" : "",
      options.Partitioned ? DataServersText(options.DataServers) + ")" : "",
      Thousands(summary.TaxRows), Seconds(summary.Seconds), Thousands(per_second));
}

}  // namespace nrw::nrwhost
