#include "nrwhost/reconcile_table.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "nrw/report/csv_renderer.h"
#include "nrwhost/host_errors.h"

#if NRW_WITH_XLSX
#include <xlsxwriter.h>
#endif

namespace nrw::nrwhost {
namespace {

namespace fs = std::filesystem;

// The column of the files' figures is named after their sources ("EFD", "NF-e", "EFD/NF-e").
std::vector<std::string> CaptionsOf(const std::vector<TReconcileFile>& files) {
  std::string sources;
  for (const TReconcileFile& file : files) {
    if (("/" + sources + "/").find("/" + file.Source + "/") != std::string::npos) continue;
    sources += (sources.empty() ? "" : "/") + file.Source;
  }
  return {"Arquivo",   "Movimento", "CFOP",      "Alíq. %",           "Valor",
          "Relatório", sources,     "Diferença", "VL_OPR do arquivo", "Situação"};
}

std::string Situation(const book::TReconciliationRow& row) {
  return row.Agrees() ? "confere" : "DIFERE";
}

std::string Plain(int64_t cents) {
  const int64_t magnitude = cents < 0 ? -cents : cents;
  return fmt::format("{}{},{:02}", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

bool EndsWith(const std::string& path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) !=
        suffix[i]) {
      return false;
    }
  }
  return true;
}

// The report's CSV dialect (report/csv_renderer.h): texts quoted, so that a CFOP such as 5.102
// can be kept as text where a pt-BR spreadsheet would read the number 5102; figures bare.
void WriteCsv(const std::vector<TReconcileFile>& files, const fs::path& path) {
  std::ofstream csv(path, std::ios::binary);
  std::string line = "\xEF\xBB\xBF";
  const std::vector<std::string> captions = CaptionsOf(files);
  for (size_t i = 0; i < captions.size(); ++i) {
    if (i > 0) line += ';';
    report::AppendCsvText(line, captions[i]);
  }
  csv << line << "\r\n";
  for (const TReconcileFile& file : files) {
    for (const book::TReconciliationRow& row : file.Rows) {
      line.clear();
      for (const std::string& text : {file.File, row.Movement, row.Cfop}) {
        report::AppendCsvText(line, text);
        line += ';';
      }
      line += row.Rate + ';';
      report::AppendCsvText(line, row.Figure);
      line += ';' + Plain(row.Report) + ';' + Plain(row.File) + ';' + Plain(row.Report - row.File) +
              ';' + (row.FileValue ? Plain(*row.FileValue) : "") + ';';
      report::AppendCsvText(line, Situation(row));
      csv << line << "\r\n";
    }
  }
  if (!csv.good()) throw EReportFailed(fmt::format("não foi possível gravar {}", path.string()));
}

#if NRW_WITH_XLSX
void WriteXlsx(const std::vector<TReconcileFile>& files, const fs::path& path) {
  lxw_workbook* workbook = workbook_new(path.string().c_str());
  if (workbook == nullptr) {
    throw EReportFailed(fmt::format("não foi possível gravar {}", path.string()));
  }
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Conferência");
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  lxw_format* amount = workbook_add_format(workbook);
  format_set_num_format(amount, "#,##0.00");
  const std::vector<std::string> captions = CaptionsOf(files);
  for (size_t i = 0; i < captions.size(); ++i) {
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i), captions[i].c_str(), bold);
  }
  lxw_row_t r = 1;
  for (const TReconcileFile& file : files) {
    for (const book::TReconciliationRow& row : file.Rows) {
      const auto text = [&](lxw_col_t column, const std::string& value) {
        worksheet_write_string(sheet, r, column, value.c_str(), nullptr);
      };
      const auto number = [&](lxw_col_t column, int64_t cents) {
        worksheet_write_number(sheet, r, column, static_cast<double>(cents) / 100.0, amount);
      };
      text(0, file.File);
      text(1, row.Movement);
      text(2, row.Cfop);
      text(3, row.Rate);
      text(4, row.Figure);
      number(5, row.Report);
      number(6, row.File);
      number(7, row.Report - row.File);
      if (row.FileValue) number(8, *row.FileValue);
      text(9, Situation(row));
      ++r;
    }
  }
  worksheet_freeze_panes(sheet, 1, 0);
  if (workbook_close(workbook) != LXW_NO_ERROR) {
    throw EReportFailed(fmt::format("não foi possível gravar {}", path.string()));
  }
}
#endif

}  // namespace

bool WriteReconcileTable(const std::vector<TReconcileFile>& files, std::ostream& out) {
  int compared = 0;
  int differ = 0;
  for (const TReconcileFile& file : files) {
    out << file.Heading << "\n";
    out << fmt::format("{:<9} {:<6} {:>7}  {:<44} {:>16} {:>16} {:>14} {:>16}  {}\n", "Movimento",
                       "CFOP", "Alíq. %", "Valor", "Relatório", file.Source, "Diferença",
                       "VL_OPR do arquivo", "Situação");
    for (const book::TReconciliationRow& row : file.Rows) {
      out << fmt::format("{:<9} {:<6} {:>7}  {:<44} {:>16} {:>16} {:>14} {:>16}  {}\n",
                         row.Movement, row.Cfop, row.Rate, row.Figure,
                         book::FormatCents(row.Report), book::FormatCents(row.File),
                         book::FormatCents(row.Report - row.File),
                         row.FileValue ? book::FormatCents(*row.FileValue) : "", Situation(row));
      ++compared;
      if (!row.Agrees()) ++differ;
    }
    out << "\n";
  }
  if (differ == 0) {
    out << fmt::format("Conferem todos os {} valores comparados.\n", compared);
  } else {
    out << fmt::format("Diferem {} dos {} valores comparados (linhas marcadas DIFERE).\n", differ,
                       compared);
  }
  return differ == 0;
}

void CheckReconcileOutput(const std::string& path) {
  if (path.empty() || EndsWith(path, ".csv")) return;
  if (EndsWith(path, ".xlsx")) {
#if NRW_WITH_XLSX
    return;
#else
    throw EUsage(fmt::format("--out {}: esta versão do nrwhost não grava planilhas xlsx", path));
#endif
  }
  throw EUsage(fmt::format("--out {}: a tabela da conferência sai em .csv ou .xlsx", path));
}

void WriteReconcileOutput(const std::vector<TReconcileFile>& files, const std::string& path) {
  const fs::path target(path);
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".tmp");
  try {
    if (EndsWith(path, ".csv")) {
      WriteCsv(files, temporary);
    } else {
#if NRW_WITH_XLSX
      WriteXlsx(files, temporary);
#endif
    }
    fs::rename(temporary, target);
  } catch (...) {
    std::error_code error;
    fs::remove(temporary, error);
    throw;
  }
}

}  // namespace nrw::nrwhost
