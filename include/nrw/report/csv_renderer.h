// CsvRenderer: the rows of SheetLines (sheet_lines.h) as one CSV file, in the dialect of a
// spreadsheet set to Brazilian Portuguese:
//   - UTF-8 with a byte order mark: without it Excel reads the file in the system's ANSI code
//     page and every accent comes out wrong; LibreOffice and the usual CSV readers take the
//     mark as what it is;
//   - ';' between fields (',' is the decimal comma), lines ended by CRLF;
//   - every text quoted, its quotes doubled, and nothing else: an import told to keep quoted
//     fields as text (LibreOffice's "Format quoted field as text") keeps codes such as "1.101",
//     "5.102.001" or "007" as printed and still reads the amounts as numbers;
//   - a header line: the company column, then the sheet's column captions;
//   - one line per row, all companies' rows in one file, the company (the sheet's name, not
//     cut) first;
//   - integers and dates as printed; numbers as printed without the thousands separator:
//     "1.234,56" gives "1234,56", so a value is exactly the amount the line printed, to the
//     cent, neither rounded further nor carrying binary fractions;
//   - a text beginning with '=', '+', '-' or '@' gets a leading apostrophe, so that no
//     spreadsheet takes a name from the database for a formula.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nrw/report/atomic_file.h"
#include "nrw/report/page_renderer.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

// One text field of this dialect appended to `line`: quoted, its quotes doubled, an apostrophe
// first when it starts like a formula; nothing for an empty text.
NRW_API void AppendCsvText(std::string& line, std::string_view text);

class NRW_API CsvRenderer final : public PageRenderer {
 public:
  // Exception when the template has no "sheet" entry.
  CsvRenderer(AtomicFile& out, const TReportTemplate& report_template);
  ~CsvRenderer() override;

  void Begin(int page_count) override;
  void RenderPage(const PageDisplay& page) override;
  void End() override;
  SheetExtent Extent() const override;

 private:
  struct NRW_HIDDEN Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nrw::report
