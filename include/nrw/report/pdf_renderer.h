// PdfRenderer: the report as PDF, written by the report's own streaming writer. Pages are
// drawn with the template's family (regular and bold faces, read from their files, see
// font_files.h), texts placed by the faces' advances: right-aligned texts (amounts) end at
// their box's right edge and are never cut, left-aligned and centred ones are cut at their
// width. Each page's content stream is made and compressed on a pool of threads and written
// in page order as pages come, so memory stays flat however long the report; the fonts
// (subsets of the glyphs used, with a ToUnicode map so text copies and extracts as printed),
// the page tree, the outline's root and the cross-reference table close the file at End.
//
// The document carries its title, its creator and its creation date (the emission: the same
// run gives the same file), page labels matching the printed page numbers, and bookmarks
// from the template's "outline" (outline.h). The same pages and metadata give the same bytes
// whatever the number of threads: the document ID is a hash of the content.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nrw/report/atomic_file.h"
#include "nrw/report/page_renderer.h"
#include "nrw/report/pdf/pdf_document.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

struct NRW_API PdfMetadata {
  std::string Title;
  std::string CreateDate;  // ISO 8601, "2026-03-15T10:30:00": the emission, for reproducibility
};

// An output file as the bytes of a PDF document.
class NRW_API AtomicFilePdfOutput final : public PdfOutput {
 public:
  explicit AtomicFilePdfOutput(AtomicFile& file) : file_(file) {}
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  void Flush() override { file_.Flush(); }

 private:
  AtomicFile& file_;
};

class NRW_API PdfRenderer final : public PageRenderer {
 public:
  // `threads` 0: one a core. Exception naming the font when a face's file is missing.
  PdfRenderer(AtomicFile& out, const TReportTemplate& report_template, PdfMetadata metadata,
              int threads = 0);
  ~PdfRenderer() override;

  void Begin(int page_count) override;
  void RenderPage(const PageDisplay& page) override;
  bool TakesRecords() const override { return true; }
  void RenderRecord(std::string_view record, int page_number) override;
  void End() override;

 private:
  struct NRW_HIDDEN Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nrw::report
