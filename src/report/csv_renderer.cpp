#include "nrw/report/csv_renderer.h"

#include <string>
#include <vector>

#include "report/sheet_lines.h"

namespace nrw::report {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

bool StartsLikeAFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@").find(text.front()) != std::string_view::npos;
}

// A cell's field: a number without its thousands separators, a text safe from formulas.
void AppendCell(std::string& line, const SheetCell& cell) {
  switch (cell.Type) {
    case CellType::Number:
      for (const char c : cell.Text) {
        if (c != '.') line += c;
      }
      return;
    case CellType::Integer:
    case CellType::Date:
      line += cell.Text;
      return;
    case CellType::Text:
      break;
  }
  AppendCsvText(line, cell.Text);
}

}  // namespace

// Only texts are quoted, and every one: the quotes are what a spreadsheet's import can be told to
// keep as text, where a code such as 1.101 or 007 would otherwise read, in pt-BR, as the number
// 1101 or 7. An empty text stays an empty field rather than a cell holding "".
void AppendCsvText(std::string& line, std::string_view text) {
  if (text.empty()) return;
  line += '"';
  if (StartsLikeAFormula(text)) line += '\'';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

struct CsvRenderer::Impl final : SheetSink {
  Impl(AtomicFile& output, const TReportTemplate& report_template)
      : out(output),
        company_caption(report_template.Sheet ? report_template.Sheet->NameCaption : std::string()),
        lines(report_template, *this) {}

  // The file's first lines: the header's texts (the same for every company), each alone in its
  // line, then the column captions.
  void BeginSheet(const std::string& name, const std::vector<std::string>& header,
                  const std::vector<std::string>& captions) override {
    company.clear();
    AppendCsvText(company, name);
    columns = captions.size();
    if (header_written) return;
    header_written = true;
    line.assign(kByteOrderMark);
    for (const std::string& text : header) {
      AppendCsvText(line, text);
      line.append(columns, ';');
      line += kLineEnd;
    }
    AppendCsvText(line, company_caption);
    for (const std::string& caption : captions) {
      line += ';';
      AppendCsvText(line, caption);
    }
    line += kLineEnd;
    out.Write(line);
  }

  void AddRow(const SheetRow& row) override {
    line = company;
    size_t column = 0;
    for (const SheetCell& cell : row.Cells) {
      if (cell.Column >= columns) continue;
      for (; column <= cell.Column; ++column) line += ';';
      AppendCell(line, cell);
    }
    for (; column < columns; ++column) line += ';';
    line += kLineEnd;
    out.Write(line);
    ++rows;
  }

  AtomicFile& out;
  int rows = 0;
  std::string company_caption;
  SheetLines lines;
  int page_count = 0;
  bool header_written = false;
  std::string company;  // the field, quoted
  size_t columns = 0;
  std::string line;
};

CsvRenderer::CsvRenderer(AtomicFile& out, const TReportTemplate& report_template)
    : impl_(std::make_unique<Impl>(out, report_template)) {}

CsvRenderer::~CsvRenderer() = default;

void CsvRenderer::Begin(int page_count) {
  impl_->page_count = page_count;
}

void CsvRenderer::RenderPage(const PageDisplay& page) {
  impl_->lines.AddPage(page, impl_->page_count);
}

SheetExtent CsvRenderer::Extent() const {
  return {impl_->rows, 0};
}

void CsvRenderer::End() {
  impl_->lines.Finish();
  impl_->out.Flush();
}

}  // namespace nrw::report
