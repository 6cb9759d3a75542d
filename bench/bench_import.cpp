// The import of a large EFD ICMS/IPI file into SQLite against the sqlite3 tool's .import of the
// same tax rows from CSV, side by side on this machine.
//
// A generated file of at least 1,000,000 analytic records (C190, C590, D190, D590) is imported
// into a new book (nrwhost's own path: book/efd_import.h); its tax rows are then written to CSV
// and loaded by `sqlite3 -batch` with `.import --csv` into a book with the same schema and
// indexes. Goal: the import takes no more than twice the time of .import (half its rate). Exits
// 1 when it falls short.
//
// Usage: bench_import [--records N] [--folder DIR]
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "nrw/book/efd_import.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "support/efd_generator.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int64_t AnalyticRecords(const std::string& text) {
  int64_t count = 0;
  for (const char* record : {"\n|C190|", "\n|C590|", "\n|D190|", "\n|D590|"}) {
    for (size_t at = text.find(record); at != std::string::npos; at = text.find(record, at + 1)) {
      ++count;
    }
  }
  return count;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("o comando falhou: " + command);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int64_t wanted = 1000000;
  fs::path folder = fs::temp_directory_path() / "nrw-bench-import";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--records") wanted = std::stoll(argv[i + 1]);
    if (option == "--folder") folder = argv[i + 1];
  }
  fs::remove_all(folder);
  fs::create_directories(folder);
  try {
    // About 2.3 analytic records a document: generated once, then scaled to the count wanted.
    nrw::test_support::EfdFileOptions options{.Seed = 1, .Documents = 10000};
    std::string text = nrw::test_support::GenerateEfd(options);
    options.Documents = static_cast<int>(static_cast<double>(wanted) * 1.02 * options.Documents /
                                         AnalyticRecords(text)) +
                        1;
    text = nrw::test_support::GenerateEfd(options);
    const int64_t records = AnalyticRecords(text);
    const fs::path efd = folder / "efd.txt";
    std::ofstream(efd, std::ios::binary) << text;
    text.clear();
    text.shrink_to_fit();
    fmt::print("Arquivo: {} registros analíticos, {:.1f} MB\n", records,
               static_cast<double>(fs::file_size(efd)) / 1e6);

    const fs::path book = folder / "livro.sqlite";
    auto start = Clock::now();
    nrw::book::TImportSummary summary;
    {
      auto connection = nrw::OpenConnection(book.string(), false);
      summary = nrw::book::ImportEfd(*connection, efd, efd.string(), {});
    }
    const double import_seconds = Seconds(start);
    fmt::print("nrwhost import: {:.2f} s, {} linhas de imposto, {:.0f} linhas/s\n", import_seconds,
               summary.TaxRows, static_cast<double>(summary.TaxRows) / import_seconds);

    const fs::path target = folder / "csv.sqlite";
    {
      auto connection = nrw::OpenConnection(target.string(), false);
      nrw::CreateSchema(*connection);
    }
    for (const std::string movement : {"ENT", "SAI"}) {
      Run(fmt::format("sqlite3 -batch -csv {} 'select * from LCTOFIS{}IMPOSTO' > {}", book.string(),
                      movement, (folder / (movement + ".csv")).string()));
    }
    start = Clock::now();
    Run(
        fmt::format("sqlite3 -batch {} '.import --csv {} LCTOFISENTIMPOSTO' "
                    "'.import --csv {} LCTOFISSAIIMPOSTO'",
                    target.string(), (folder / "ENT.csv").string(), (folder / "SAI.csv").string()));
    const double csv_seconds = Seconds(start);
    fmt::print("sqlite3 .import: {:.2f} s, {:.0f} linhas/s\n", csv_seconds,
               static_cast<double>(summary.TaxRows) / csv_seconds);
    const double ratio = csv_seconds / import_seconds;
    const bool met = records >= wanted && ratio >= 0.5;
    fmt::print("Meta: a importação a no mínimo metade da taxa do .import: {:.2f}x — {}\n", ratio,
               met ? "atingida" : "NÃO atingida");
    fs::remove_all(folder);
    return met ? 0 : 1;
  } catch (const std::exception& error) {
    fmt::print(stderr, "bench_import: {}\n", error.what());
    return 1;
  }
}
