#include "nrwhost/demo_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "demo/demo_database.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "nrw/data/sqlite_connection.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/system_error.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

constexpr int64_t kMaxCompanies = 9999;

int64_t ParseCount(std::string_view option, const std::string& text) {
  int64_t value = 0;
  if (!TryStrToInt64(text, value) || value < 0) {
    throw EUsage(
        fmt::format("{}: número inválido: '{}' (use um inteiro a partir de 0)", option, text));
  }
  return value;
}

demo::TDemoOptions DemoOptions(const TDemoCommandOptions& options) {
  demo::TDemoOptions result;
  result.Rows = ParseCount("--rows", options.Rows);
  result.Seed = static_cast<uint64_t>(ParseCount("--seed", options.Seed));
  const int64_t companies = ParseCount("--companies", options.Companies);
  if (companies < 1 || companies > kMaxCompanies) {
    throw EUsage(fmt::format("--companies: número inválido: '{}' (use de 1 a {})",
                             options.Companies, kMaxCompanies));
  }
  result.Companies = static_cast<int>(companies);
  return result;
}

// A SQLite file under construction: removed (with its journal) unless committed by rename.
class TFileUnderConstruction {
 public:
  explicit TFileUnderConstruction(const std::filesystem::path& destination)
      : destination_(destination),
        path_(destination.string() + fmt::format(".tmp-{}", ::getpid())) {
    Remove();
  }
  ~TFileUnderConstruction() {
    if (!committed_) Remove();
  }
  TFileUnderConstruction(const TFileUnderConstruction&) = delete;
  TFileUnderConstruction& operator=(const TFileUnderConstruction&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Commit() {
    std::error_code error;
    std::filesystem::rename(path_, destination_, error);
    if (error) {
      throw EUsage(fmt::format("não foi possível gravar {}: {}", destination_.string(),
                               SysErrorMessage(error.value())));
    }
    committed_ = true;
  }

 private:
  void Remove() const {
    std::error_code error;
    std::filesystem::remove(path_, error);
    std::filesystem::remove(path_.string() + "-journal", error);
  }

  std::filesystem::path destination_;
  std::filesystem::path path_;
  bool committed_ = false;
};

void CheckMayWrite(const TDemoCommandOptions& options) {
  std::error_code error;
  const auto status = std::filesystem::status(options.Database, error);
  if (std::filesystem::is_directory(status)) {
    throw EUsage(fmt::format("o caminho do banco de dados é uma pasta: {}", options.Database));
  }
  if (std::filesystem::exists(status) && !options.Force) {
    throw EUsage(
        fmt::format("o arquivo já existe: {} (use --force para substituí-lo)", options.Database));
  }
}

demo::TDemoSummary WriteDemoFile(const TDemoCommandOptions& options,
                                 const demo::TDemoOptions& demo_options) {
  // A build without SQLite refuses the file as every command does, by the name the user gave
  // (the file under construction beside it is never made).
  if (!SQLiteAvailable()) AsUsage([&] { OpenConnection(options.Database, false); });
  CheckMayWrite(options);
  TFileUnderConstruction file(options.Database);
  const demo::TDemoSummary summary =
      AsUsage([&] { return demo::GerarBancoDemo(file.Path().string(), demo_options); });
  AsUsage([&] { file.Commit(); });
  return summary;
}

demo::TDemoSummary WriteDemoServer(const TDemoCommandOptions& options,
                                   const demo::TDemoOptions& demo_options) {
  return OnDatabase(options.Database, [&] {
    const auto connection = OpenConnection(options.Database, false);
    try {
      CheckNoSchemaTables(*connection);
    } catch (const EDatabaseError& error) {
      throw EUsage(error.what());
    }
    return demo::GerarBancoDemo(*connection, demo_options);
  });
}

}  // namespace

void RunDemo(const TDemoCommandOptions& options, std::ostream& out) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  const demo::TDemoOptions demo_options = DemoOptions(options);
  const demo::TDemoSummary summary = IsServerUrl(options.Database)
                                         ? WriteDemoServer(options, demo_options)
                                         : WriteDemoFile(options, demo_options);
  out << fmt::format(
      "Banco de demonstração gravado em {}: {} lançamentos de imposto, {} documentos, {} "
      "lançamentos complementares.\n",
      options.Database, summary.TaxRows, summary.Documents, summary.ComplementaryRows);
}

}  // namespace nrw::nrwhost
