// XlsxRenderer: the report as an Excel workbook (libxlsxwriter), its rows those of
// SheetLines (sheet_lines.h). One worksheet per sheet name (per company), named by it: at most
// 31 characters, the characters Excel forbids ([ ] : * ? / \) replaced by '_', unique ("…
// (2)" when two names are the same once cut; Excel compares them without case). Each sheet:
//   - a header row with the column captions, in bold, frozen, with an autofilter over the rows;
//   - one row per printed line: break headers and totals with their texts in the description
//     column, indented by their depth, totals in bold; details with each field in its column;
//     integers and amounts as numbers ("0", "#,##0.00"), dates as dates ("dd/mm/yyyy");
//   - the depth as the row's outline level (at most 7, Excel's deepest), the collapse button on
//     each break header (summary rows above), so one click folds a CFOP or an establishment;
//   - column widths fitted to the texts (the description's at most 60 characters: a long break
//     line runs on over the empty cells beside it).
// A sheet that reaches Excel's 1,048,576 rows goes on in a new sheet of the same name with
// " (2)". The workbook is written in the library's constant-memory mode: each row goes to a
// temporary file as soon as it is complete, so memory stays flat however many rows. Its title
// and creation time are the report's title and emission, so the same run gives the same file.
#pragma once

#include <cstdint>
#include <memory>

#include "nrw/report/atomic_file.h"
#include "nrw/report/page_renderer.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/date_time.h"

namespace nrw::report {

class XlsxRenderer final : public PageRenderer {
 public:
  // Exception when the template has no "sheet" entry or the workbook cannot be made.
  // `rows_per_sheet` 0: Excel's limit, the header row included.
  XlsxRenderer(AtomicFile& out, const TReportTemplate& report_template, TDateTime emission,
               uint32_t rows_per_sheet = 0);
  ~XlsxRenderer() override;

  void Begin(int page_count) override;
  void RenderPage(const PageDisplay& page) override;
  // Writes the workbook into the output's temporary file.
  void End() override;
  SheetExtent Extent() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nrw::report
