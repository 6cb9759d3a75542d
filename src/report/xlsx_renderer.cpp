#include "report/xlsx_renderer.h"

#include <fmt/format.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <unordered_set>

#include "nrw/rtl/exceptions.h"
#include "report/name_key.h"
#include "report/sheet_lines.h"
#include "rtl/utf8.h"

namespace nrw::report {
namespace {

constexpr int kMaxOutlineLevel = 7;
constexpr int kMaxIndent = 15;
constexpr size_t kMaxCellChars = 32767;
constexpr double kMaxDescriptionWidth = 60;
constexpr double kMaxColumnWidth = 40;
constexpr double kIndentWidth = 1.5;  // characters an indent level takes
constexpr std::string_view kUnnamedSheet = "Relatório";

size_t CodePoints(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The first `count` code points of `text`.
std::string_view FirstCodePoints(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t i = 0; i < count && pos < text.size(); ++i) unicode::NextCodePoint(text, pos);
  return text.substr(0, pos);
}

// The report's names as Excel takes them: unique without regard to case, at most 31 characters,
// none of [ ] : * ? / \ nor an apostrophe at either end.
class SheetNames {
 public:
  SheetNames() { taken_.insert(FoldName("History")); }  // Excel keeps it for itself

  std::string Unique(std::string_view wanted) {
    const std::string base = Clean(wanted);
    std::string name = Cut(base, LXW_SHEETNAME_MAX);
    for (int n = 2; !taken_.insert(FoldName(name)).second; ++n) {
      const std::string suffix = fmt::format(" ({})", n);
      name = Cut(base, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    return name;
  }

 private:
  // At most `count` characters, without the blanks a cut may leave at the end.
  static std::string Cut(std::string_view name, size_t count) {
    std::string cut(FirstCodePoints(name, count));
    while (cut.size() > 1 && cut.back() == ' ') cut.pop_back();
    return cut;
  }

  static std::string Clean(std::string_view wanted) {
    std::string name;
    for (const char c : wanted) {
      const bool forbidden = std::string_view("[]:*?/\\").find(c) != std::string_view::npos ||
                             static_cast<unsigned char>(c) < 0x20;
      name += forbidden ? '_' : c;
    }
    if (name.empty()) name = kUnnamedSheet;
    if (name.front() == '\'') name.front() = '_';
    if (name.back() == '\'') name.back() = '_';
    return name;
  }

  std::unordered_set<std::string> taken_;
};

[[noreturn]] void RaiseXlsxError(const AtomicFile& out, std::string_view what, lxw_error error) {
  throw Exception(fmt::format("Erro ao gravar a planilha '{}' ({}): {}", out.Destination().string(),
                              what, lxw_strerror(error)));
}

struct WorkbookFree {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

// The time_t of an emission, read as UTC: the file says when the report says it was made.
time_t UnixTime(TDateTime when) {
  constexpr double kUnixEpoch = 25569;  // 01/01/1970 as a TDateTime
  return static_cast<time_t>(std::llround((when.Value - kUnixEpoch) * 86400.0));
}

}  // namespace

struct XlsxRenderer::Impl final : SheetSink {
  Impl(AtomicFile& output, const TReportTemplate& report_template, TDateTime emission,
       uint32_t rows_per_sheet);

  void BeginSheet(const std::string& name, const std::vector<std::string>& header,
                  const std::vector<std::string>& captions) override;
  void AddRow(const SheetRow& row) override;

  void StartWorksheet(const std::string& wanted);
  void EndWorksheet();
  lxw_format* Format(CellType type, bool bold, int indent);
  void Check(lxw_error error, std::string_view what) const {
    if (error != LXW_NO_ERROR) RaiseXlsxError(out, what, error);
  }
  void Fit(uint32_t column, double width) {
    widths[column] = std::max(widths[column], std::min(width, limits[column]));
  }
  void WriteCell(lxw_row_t row, const SheetCell& cell, int depth);

  lxw_row_t max_rows;
  AtomicFile& out;
  std::string title;
  TDateTime emission;
  std::unique_ptr<lxw_workbook, WorkbookFree> workbook;
  SheetLines lines;
  SheetNames names;
  std::array<lxw_format*, 4 * 2 * (kMaxIndent + 1)> formats{};
  lxw_format* header_format = nullptr;
  int page_count = 0;

  lxw_worksheet* sheet = nullptr;
  std::string sheet_name;  // as the report named it
  int continuation = 1;
  std::vector<std::string> header;
  std::vector<std::string> captions;
  lxw_row_t caption_row = 0;  // below the header's rows
  lxw_row_t next_row = 0;
  SheetExtent extent;
  std::vector<double> widths;
  std::vector<double> limits;
  std::string text;
};

XlsxRenderer::Impl::Impl(AtomicFile& output, const TReportTemplate& report_template,
                         TDateTime emission_time, uint32_t rows_per_sheet)
    : max_rows(rows_per_sheet != 0 ? rows_per_sheet : LXW_ROW_MAX),
      out(output),
      title(report_template.Title),
      emission(emission_time),
      lines(report_template, *this) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  const std::string path = out.TemporaryPath().string();
  workbook.reset(workbook_new_opt(path.c_str(), &options));
  if (!workbook) RaiseXlsxError(out, "criação", LXW_ERROR_MEMORY_MALLOC_FAILED);
  lxw_doc_properties properties{};
  properties.title = title.data();
  properties.created = UnixTime(emission);
  Check(workbook_set_properties(workbook.get(), &properties), "propriedades");
  header_format = Format(CellType::Text, true, 0);
}

lxw_format* XlsxRenderer::Impl::Format(CellType type, bool bold, int indent) {
  indent = std::clamp(indent, 0, kMaxIndent);
  lxw_format*& format =
      formats[(static_cast<size_t>(type) * 2 + (bold ? 1 : 0)) * (kMaxIndent + 1) + indent];
  if (format != nullptr) return format;
  // Excel's default style is the plain text's: a second format equal to it would cost the
  // library a search of its formats at every cell.
  if (type == CellType::Text && !bold && indent == 0) return nullptr;
  format = workbook_add_format(workbook.get());
  if (bold) format_set_bold(format);
  if (indent > 0) format_set_indent(format, static_cast<uint8_t>(indent));
  switch (type) {
    case CellType::Text:
      break;
    case CellType::Integer:
      format_set_num_format(format, "0");
      break;
    case CellType::Number:
      format_set_num_format(format, "#,##0.00");
      break;
    case CellType::Date:
      format_set_num_format(format, "dd/mm/yyyy");
      break;
  }
  return format;
}

void XlsxRenderer::Impl::StartWorksheet(const std::string& wanted) {
  const std::string name = names.Unique(wanted);
  const std::string what = "planilha '" + name + "'";
  Check(workbook_validate_sheet_name(workbook.get(), name.c_str()), what);
  sheet = workbook_add_worksheet(workbook.get(), name.c_str());
  if (sheet == nullptr) RaiseXlsxError(out, what, LXW_ERROR_MEMORY_MALLOC_FAILED);
  ++extent.Sheets;
  widths.assign(captions.size(), 0);
  limits.assign(captions.size(), kMaxColumnWidth);
  limits[0] = kMaxDescriptionWidth;
  // The header's texts run on over the empty cells beside them: they widen no column.
  caption_row = 0;
  for (const std::string& line : header) {
    Check(worksheet_write_string(sheet, caption_row++, 0, line.c_str(), nullptr), "cabeçalho");
  }
  for (lxw_col_t column = 0; column < captions.size(); ++column) {
    Check(
        worksheet_write_string(sheet, caption_row, column, captions[column].c_str(), header_format),
        "cabeçalho");
    Fit(column, static_cast<double>(CodePoints(captions[column])));
  }
  worksheet_freeze_panes(sheet, caption_row + 1, 0);
  worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
  next_row = caption_row + 1;
}

void XlsxRenderer::Impl::EndWorksheet() {
  if (sheet == nullptr) return;
  const auto last_column = static_cast<lxw_col_t>(captions.size() - 1);
  for (lxw_col_t column = 0; column <= last_column; ++column) {
    Check(worksheet_set_column(sheet, column, column, widths[column] + 2, nullptr), "colunas");
  }
  Check(worksheet_autofilter(sheet, caption_row, 0, next_row - 1, last_column), "filtro");
  sheet = nullptr;
}

void XlsxRenderer::Impl::BeginSheet(const std::string& name,
                                    const std::vector<std::string>& sheet_header,
                                    const std::vector<std::string>& sheet_captions) {
  EndWorksheet();
  header = sheet_header;
  captions = sheet_captions;
  sheet_name = name;
  continuation = 1;
  StartWorksheet(name);
}

void XlsxRenderer::Impl::WriteCell(lxw_row_t row, const SheetCell& cell, int depth) {
  const auto column = static_cast<lxw_col_t>(cell.Column);
  const int indent = cell.Column == 0 ? depth : 0;
  lxw_format* format = Format(cell.Type, cell.Bold, indent);
  Fit(cell.Column, static_cast<double>(CodePoints(cell.Text)) + indent * kIndentWidth);
  switch (cell.Type) {
    case CellType::Integer:
    case CellType::Number:
      Check(worksheet_write_number(sheet, row, column, cell.Number, format), "número");
      return;
    case CellType::Date: {
      lxw_datetime date{cell.Year, cell.Month, cell.Day, 0, 0, 0};
      Check(worksheet_write_datetime(sheet, row, column, &date, format), "data");
      return;
    }
    case CellType::Text:
      break;
  }
  const char* shown = cell.Text.c_str();
  if (cell.Text.size() > kMaxCellChars) {  // bytes: a text this short has no more characters
    text.assign(FirstCodePoints(cell.Text, kMaxCellChars));
    shown = text.c_str();
  }
  Check(worksheet_write_string(sheet, row, column, shown, format), "texto");
}

void XlsxRenderer::Impl::AddRow(const SheetRow& row) {
  if (next_row >= max_rows) {
    EndWorksheet();
    StartWorksheet(fmt::format("{} ({})", sheet_name, ++continuation));
  }
  const lxw_row_t at = next_row++;
  ++extent.Rows;
  const int level = std::min(row.Depth, kMaxOutlineLevel);
  if (level > 0) {
    lxw_row_col_options options{};
    options.level = static_cast<uint8_t>(level);
    Check(worksheet_set_row_opt(sheet, at, LXW_DEF_ROW_HEIGHT, nullptr, &options), "linha");
  }
  for (const SheetCell& cell : row.Cells) {
    if (cell.Column < captions.size()) WriteCell(at, cell, row.Depth);
  }
}

XlsxRenderer::XlsxRenderer(AtomicFile& out, const TReportTemplate& report_template,
                           TDateTime emission, uint32_t rows_per_sheet)
    : impl_(std::make_unique<Impl>(out, report_template, emission, rows_per_sheet)) {}

XlsxRenderer::~XlsxRenderer() = default;

void XlsxRenderer::Begin(int page_count) {
  impl_->page_count = page_count;
}

void XlsxRenderer::RenderPage(const PageDisplay& page) {
  impl_->lines.AddPage(page, impl_->page_count);
}

SheetExtent XlsxRenderer::Extent() const {
  return impl_->extent;
}

void XlsxRenderer::End() {
  Impl& d = *impl_;
  d.lines.Finish();
  d.EndWorksheet();
  const lxw_error error = workbook_close(d.workbook.release());  // frees it too
  if (error != LXW_NO_ERROR) RaiseXlsxError(d.out, "fechamento", error);
}

}  // namespace nrw::report
