#include "report/csv_renderer.h"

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

void AppendField(std::string& line, std::string_view text) {
  if (text.find_first_of(";\"\r\n") == std::string_view::npos) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void AppendText(std::string& line, std::string_view text, std::string& scratch) {
  if (!StartsLikeAFormula(text)) {
    AppendField(line, text);
    return;
  }
  scratch = "'";
  scratch += text;
  AppendField(line, scratch);
}

// A cell's field: a number without its thousands separators, a text safe from formulas.
void AppendCell(std::string& line, const SheetCell& cell, std::string& scratch) {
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
  AppendText(line, cell.Text, scratch);
}

}  // namespace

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
    AppendText(company, name, scratch);
    columns = captions.size();
    if (header_written) return;
    header_written = true;
    line.assign(kByteOrderMark);
    for (const std::string& text : header) {
      AppendText(line, text, scratch);
      line.append(columns, ';');
      line += kLineEnd;
    }
    AppendText(line, company_caption, scratch);
    for (const std::string& caption : captions) {
      line += ';';
      AppendText(line, caption, scratch);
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
      AppendCell(line, cell, scratch);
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
  std::string company;  // the field, quoted if need be
  size_t columns = 0;
  std::string line;
  std::string scratch;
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
