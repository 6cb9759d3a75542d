#include "nrwhost/import_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "nrw/book/efd_import.h"
#include "nrw/book/import_error.h"
#include "nrw/book/nfe_import.h"
#include "nrw/data/connection.h"
#include "nrwhost/database_target.h"
#include "nrwhost/fiscal_files.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/progress.h"

namespace nrw::nrwhost {
namespace {

namespace fs = std::filesystem;

std::string NfeSummaryLine(const book::TImportSummary& s) {
  std::string line = s.File + ": NF-e";
  if (s.Documents > 0) {
    line += fmt::format(", empresa {}, filial {:04}, {}: {} linhas de imposto", s.Company,
                        s.Establishment, s.First.Text(), s.TaxRows);
  }
  if (!s.Note.empty()) line += "; " + s.Note;
  if (s.Replaced) line += "; substituiu a importação anterior";
  return line + ".\n";
}

std::string SummaryLine(const book::TImportSummary& s) {
  if (s.Kind != "EFD") return NfeSummaryLine(s);
  std::string line =
      fmt::format("{}: empresa {}, filial {:04}, {} a {}: {} documentos", s.File, s.Company,
                  s.Establishment, s.First.Text(), s.Last.Text(), s.Documents);
  if (s.Cancelled > 0) line += fmt::format(" ({} cancelados ou inutilizados)", s.Cancelled);
  line += fmt::format(", {} linhas de imposto, {} participantes, {} lançamentos complementares",
                      s.TaxRows, s.Participants, s.Complementary);
  if (s.Unplaced > 0) {
    line += fmt::format(
        "; {} lançamentos complementares sem linha de imposto a que pertençam "
        "(não importados)",
        s.Unplaced);
  }
  if (s.Replaced) line += "; substituiu a importação anterior";
  return line + ".\n";
}

struct TTotals {
  int Files = 0;
  int64_t Documents = 0, TaxRows = 0, Participants = 0, Complementary = 0;
  void Add(const book::TImportSummary& s) {
    ++Files;
    Documents += s.Documents;
    TaxRows += s.TaxRows;
    Participants += s.Participants;
    Complementary += s.Complementary;
  }
};

uint64_t SizeOf(const fs::path& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace

std::optional<int> CompanyOption(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) {
    throw EUsage(
        fmt::format("--company: código de empresa inválido \"{}\" (um número positivo)", text));
  }
  return value;
}

std::vector<std::string> CnpjOption(const std::string& text) {
  std::vector<std::string> cnpjs;
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const size_t comma = text.find(',', start);
    std::string digits;
    for (char c : text.substr(start, comma == std::string::npos ? comma : comma - start)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    if (digits.size() != 14) {
      throw EUsage(fmt::format("--cnpj: CNPJ inválido \"{}\" (14 dígitos)", text));
    }
    cnpjs.push_back(digits);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return cnpjs;
}

std::map<int, int> CfopMapOption(const std::string& path) {
  if (path.empty()) return {};
  try {
    return book::ReadCfopMap(path);
  } catch (const book::EImportError& error) {
    throw EUsage(fmt::format("--cfop-map: {}", error.what()));
  }
}

void RunImport(const TImportCommandOptions& options, std::ostream& out) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  if (options.Paths.empty()) throw EUsage("indique os arquivos ou pastas a importar");
  book::TImportOptions base;
  base.Company = CompanyOption(options.Company);
  base.Replace = options.Replace;
  book::TNfeImportOptions nfe;
  nfe.OwnCnpjs = CnpjOption(options.Cnpjs);
  nfe.Company = base.Company;
  nfe.Replace = options.Replace;
  nfe.CfopMap = CfopMapOption(options.CfopMap);
  const TFiscalFiles found = FiscalFilesOf(options.Paths);
  const std::vector<TFiscalFile>& files = found.Files;
  uint64_t total_bytes = 0;
  for (const TFiscalFile& file : files) total_bytes += SizeOf(file.Path);

  TTotals totals;
  OnDatabase(options.Database, [&] {
    const auto connection = OpenConnection(options.Database, false);
    uint64_t done_before = 0;
    for (const TFiscalFile& file : files) {
      TProgressBar progress;
      progress.SetLabel("Importando (KiB)");
      book::TImportOptions file_options = base;
      file_options.Progress = [&](uint64_t done, uint64_t) {
        progress.Update(static_cast<int>((done_before + done) / 1024),
                        static_cast<int>(total_bytes / 1024));
      };
      book::TImportSummary summary;
      try {
        summary = file.Kind == TFileKind::Efd
                      ? book::ImportEfd(*connection, file.Path, file.Path.string(), file_options)
                      : book::ImportNfe(*connection, file.Path, file.Path.string(), nfe);
      } catch (const book::EImportError& error) {
        throw EUsage(error.what());
      } catch (const book::EImportRefused& error) {
        throw EUsage(error.what());
      }
      done_before += SizeOf(file.Path);
      progress.Finish();
      out << SummaryLine(summary) << std::flush;
      totals.Add(summary);
    }
  });
  out << fmt::format(
      "Importados {} arquivos: {} documentos, {} linhas de imposto, {} participantes, {} "
      "lançamentos complementares.\n",
      totals.Files, totals.Documents, totals.TaxRows, totals.Participants, totals.Complementary);
  if (found.Skipped > 0) {
    out << fmt::format("{} arquivos das pastas não são EFD ICMS/IPI nem NF-e e ficaram de fora.\n",
                       found.Skipped);
  }
}

}  // namespace nrw::nrwhost
