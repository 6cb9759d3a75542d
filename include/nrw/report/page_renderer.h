// PageRenderer: draws laid-out pages (page_display.h) into one output document. The engine
// feeds every renderer the pages of its document, in order, once their count is known; a page
// given to RenderPage has its page numbers in place.
#pragma once

#include <string_view>

#include "nrw/report/page_display.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

// What a renderer of lines wrote (a spreadsheet, a CSV), for the run to report: rows of lines,
// captions left out, and sheets.
struct NRW_API SheetExtent {
  int Rows = 0;
  int Sheets = 0;
};

class NRW_API PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  virtual void Begin(int page_count) = 0;
  virtual void RenderPage(const PageDisplay& page) = 0;
  // A renderer that can take each page as its spool record (page_spool.h) says so and is fed
  // RenderRecord instead of RenderPage: the page is then neither decoded nor copied for it. It
  // puts `page_number` in place of the page's number marks (ResolvePageNumber).
  virtual bool TakesRecords() const { return false; }
  virtual void RenderRecord(std::string_view /*record*/, int /*page_number*/) {}
  // A renderer of text that takes a page already laid out as text but for its numbers
  // (text_renderer.h: TextPagePreparer) says so; such a page is fed RenderPrepared, with the
  // number its marks take, instead of its record or its display.
  virtual bool TakesPrepared() const { return false; }
  virtual void RenderPrepared(std::string_view /*prepared*/, int /*page_number*/) {}
  // Completes the document in its output stream; the caller commits the file.
  virtual void End() = 0;
  // After End; nothing for a renderer of pages.
  virtual SheetExtent Extent() const { return {}; }
};

}  // namespace nrw::report
