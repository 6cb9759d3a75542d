#include "nrwhost/reconcile_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <system_error>

#include "nrw/book/efd_figures.h"
#include "nrw/book/import_error.h"
#include "nrw/book/nfe_booking.h"
#include "nrw/book/nfe_figures.h"
#include "nrw/book/reconciliation.h"
#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"
#include "nrwhost/database_target.h"
#include "nrwhost/fiscal_files.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/import_command.h"
#include "nrwhost/reconcile_table.h"
#include "nrwhost/report_setup.h"
#include "nrwhost/run_command.h"

namespace nrw::nrwhost {
namespace {

namespace fs = std::filesystem;

// A file name in the temporary folder, removed with whatever has that name when the scope ends.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string_view suffix) {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            fmt::format("nrwhost-reconcile-{:08x}{:08x}{}", random(), random(), suffix);
  }
  ~TTemporaryFile() {
    std::error_code error;
    fs::remove(path_, error);
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

int CompanyOf(IConnection& connection, const std::string& cnpj, const std::string& requested,
              const std::string& file) {
  if (const std::optional<int> chosen = CompanyOption(requested)) return *chosen;
  auto statement = connection.Prepare("select CODIGOEMPRESA, CNPJ from EMPRESA");
  std::vector<int> codes;
  while (statement->Step()) {
    if (statement->ValueClass(1) == TValueClass::vcNull) continue;
    if (book::DigitsOf(statement->ColumnText(1)).starts_with(cnpj.substr(0, 8))) {
      codes.push_back(static_cast<int>(statement->ColumnInt64(0)));
    }
  }
  if (codes.empty()) {
    throw EUsage(
        fmt::format("{}: o banco não tem empresa com a raiz de CNPJ {} (importe o arquivo "
                    "antes com nrwhost import)",
                    file, cnpj.substr(0, 8)));
  }
  if (codes.size() > 1) {
    throw EUsage(
        fmt::format("{}: o banco tem {} empresas com a raiz de CNPJ {}: escolha uma com "
                    "--company",
                    file, codes.size(), cnpj.substr(0, 8)));
  }
  return codes.front();
}

// The text of a CSV cell as the report wrote it: quotes undone, the apostrophe that keeps a
// text from being read as a formula dropped.
std::string CellText(std::string cell) {
  if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
    cell = cell.substr(1, cell.size() - 2);
    for (size_t at = cell.find("\"\""); at != std::string::npos; at = cell.find("\"\"", at + 1)) {
      cell.erase(at, 1);
    }
  }
  if (cell.starts_with("=\"") && cell.ends_with("\"")) cell = cell.substr(2, cell.size() - 3);
  if (cell.starts_with("'")) cell.erase(0, 1);
  const size_t first = cell.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : cell.substr(first);
}

std::vector<std::string> CsvCells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  for (std::string& cell : cells) cell = CellText(cell);
  return cells;
}

// "1.234,56" or "1234,56" -> 123456.
int64_t CentsOf(const std::string& text) {
  int64_t whole = 0;
  int64_t fraction = 0;
  int decimals = -1;
  bool negative = false;
  for (char c : text) {
    if (c == '-') negative = true;
    if (c == ',') decimals = 0;
    if (c < '0' || c > '9') continue;
    if (decimals < 0) {
      whole = whole * 10 + (c - '0');
    } else if (decimals < 2) {
      fraction = fraction * 10 + (c - '0');
      ++decimals;
    }
  }
  if (decimals == 1) fraction *= 10;
  const int64_t cents = whole * 100 + fraction;
  return negative ? -cents : cents;
}

// The document lines of the report's CSV summed per movement, CFOP and rate. The file opens with
// the lines of the report's header (what it selected), one field each, then the captions.
book::TReportFigures PrintedFigures(const fs::path& csv) {
  std::ifstream in(csv, std::ios::binary);
  std::string line;
  std::vector<std::string> header;  // the first line with more than one field
  for (bool first = true; std::getline(in, line); first = false) {
    if (first && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    header = CsvCells(line);
    if (std::count_if(header.begin(), header.end(),
                      [](const std::string& cell) { return !cell.empty(); }) > 1) {
      break;
    }
  }
  const auto column = [&](std::string_view name) -> size_t {
    const auto found = std::find(header.begin(), header.end(), name);
    if (found == header.end()) {
      throw EReportFailed(fmt::format("o relatório não tem a coluna \"{}\" na conferência", name));
    }
    return static_cast<size_t>(found - header.begin());
  };
  const size_t description = column("Descrição");
  const size_t cfop = column("CFOP");
  const size_t rate = column("Alíq. %");
  const size_t accounting = column("Valor Contábil");
  const size_t base = column("Base Imposto");
  const size_t tax = column("Valor Imposto");
  book::TReportFigures figures;
  int movement = -1;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells = CsvCells(line);
    cells.resize(std::max(cells.size(), header.size()));
    if (cells[description].starts_with("- Entradas")) movement = 0;
    if (cells[description].starts_with("- Saídas")) movement = 1;
    if (cells[cfop].empty() || movement < 0) continue;
    const std::string digits = book::DigitsOf(cells[cfop]);
    int code = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (digits.size() == 7 && digits.ends_with("000")) code /= 1000;
    book::TFigures& sums = figures[{movement, code, CentsOf(cells[rate])}];
    sums.Accounting += CentsOf(cells[accounting]);
    sums.Base += CentsOf(cells[base]);
    sums.Tax += CentsOf(cells[tax]);
  }
  return figures;
}

book::TReportFigures PrintReport(const TReconcileOptions& options, int company,
                                 const book::TFileFigures& file, std::ostream& err) {
  const TTemporaryFile csv(".csv");
  TRunOptions run;
  run.Database = options.Database;
  run.Companies = std::to_string(company);
  run.Plugin = options.Plugin;
  run.Template = options.Template;
  run.Now = "01/01/2000 00:00";
  run.Outputs = {csv.Path().string()};
  run.Params = {"pModelo=1", "pDataInicial=" + file.First.Text(), "pDataFinal=" + file.Last.Text(),
                fmt::format("pCodigoEstab={}", file.Establishment)};
  run.Params.push_back(std::string(kTaxKindField) + "=1");
  std::ostringstream discarded;
  RunReport(run, discarded, err);
  return PrintedFigures(csv.Path());
}

// The figures of one EFD file or of the invoices of one establishment and month.
struct TFiguresOfFile {
  std::string Name;  // the file, or the paths the invoices came from
  book::TFileFigures Figures;
};

// The invoices' figures, with the own establishments the import takes: --cnpj's, else the
// book's.
std::vector<book::TFileFigures> InvoiceFigures(const TReconcileOptions& options,
                                               const book::TNfeFigures& invoices,
                                               const std::vector<std::string>& own_cnpjs,
                                               const std::map<int, int>& cfop_map) {
  book::TNfeFiguresOptions nfe;
  nfe.CfopMap = cfop_map;
  nfe.OwnCnpjs.insert(own_cnpjs.begin(), own_cnpjs.end());
  if (nfe.OwnCnpjs.empty()) {
    nfe.OwnCnpjs = OnDatabase(options.Database, [&] {
      const auto connection = OpenConnection(options.Database, true);
      return book::BookCnpjs(*connection);
    });
  }
  try {
    return invoices.Figures(nfe);
  } catch (const book::EImportError& failure) {
    throw EUsage(failure.what());
  }
}

// The comparison is of the ICMS: a template whose dialog cannot choose the tax prints every kind
// summed, whose bases and taxes no file's ICMS would match.
void RequireTaxChoice(const TReconcileOptions& options) {
  const std::filesystem::path path = TemplatePathFor(options.Template);
  if (LoadTemplate(path).FindDialogField(kTaxKindField) != nullptr) return;
  throw EUsage(fmt::format(
      "o modelo {} não escolhe o imposto (campo {}): o relatório somaria todos os impostos, e a "
      "conferência compara o ICMS; use um modelo com o campo {}",
      path.string(), kTaxKindField, kTaxKindField));
}

std::string Heading(const std::string& name, int company, const book::TFileFigures& figures) {
  std::string heading =
      fmt::format("{}: {}empresa {}, filial {:04}, {} a {}, imposto ICMS", name,
                  figures.Source == "EFD" ? "" : "NF-e da ", company, figures.Establishment,
                  figures.First.Text(), figures.Last.Text());
  if (figures.Source != "EFD") {
    heading += fmt::format(
        " ({} notas; sem E110: os débitos e créditos do período só se conferem com a EFD)",
        figures.Documents);
  }
  return heading;
}

}  // namespace

bool RunReconcile(const TReconcileOptions& options, std::ostream& out, std::ostream& err) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  if (options.Files.empty()) throw EUsage("indique os arquivos EFD ou NF-e a conferir");
  CheckReconcileOutput(options.Output);
  RequireTaxChoice(options);
  const std::vector<std::string> own_cnpjs = CnpjOption(options.Cnpjs);
  const std::map<int, int> cfop_map = CfopMapOption(options.CfopMap);
  std::vector<TFiguresOfFile> sets;
  book::TNfeFigures invoices;
  std::set<size_t> invoice_paths;
  for (const TFiscalFile& file : FiscalFilesOf(options.Files).Files) {
    const std::string name = file.Path.string();
    try {
      if (file.Kind == TFileKind::Efd) {
        sets.push_back({name, book::ReadEfdFigures(file.Path, name)});
      } else {
        invoices.Read(file.Path, name);
        invoice_paths.insert(file.Given);
      }
    } catch (const book::EImportError& failure) {
      throw EUsage(failure.what());
    }
  }
  if (!invoice_paths.empty()) {
    std::string name;
    for (const size_t given : invoice_paths) {
      name += (name.empty() ? "" : ", ") + options.Files[given];
    }
    for (book::TFileFigures& figures : InvoiceFigures(options, invoices, own_cnpjs, cfop_map)) {
      sets.push_back({name, std::move(figures)});
    }
  }
  std::vector<TReconcileFile> results;
  for (const TFiguresOfFile& set : sets) {
    const book::TFileFigures& figures = set.Figures;
    const int company = OnDatabase(options.Database, [&] {
      const auto connection = OpenConnection(options.Database, true);
      return CompanyOf(*connection, figures.Cnpj, options.Company, set.Name);
    });
    TReconcileFile result;
    result.File = set.Name;
    result.Source = figures.Source;
    result.Heading = Heading(set.Name, company, figures);
    result.Rows = book::Reconcile(PrintReport(options, company, figures, err), figures);
    results.push_back(std::move(result));
  }
  const bool agree = WriteReconcileTable(results, out);
  if (!options.Output.empty()) WriteReconcileOutput(results, options.Output);
  return agree;
}

}  // namespace nrw::nrwhost
