// PageRenderer: draws laid-out pages (page_display.h) into one output document. The engine
// feeds every renderer the same pages, in order, once the page count is known.
#pragma once

#include <string_view>

#include "report/page_display.h"

namespace nrw::report {

class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  virtual void Begin(int page_count) = 0;
  virtual void RenderPage(const PageDisplay& page) = 0;
  // A renderer that can take each page as its spool record (page_spool.h) says so and is fed
  // RenderRecord instead of RenderPage: the page is then neither decoded nor copied for it.
  virtual bool TakesRecords() const { return false; }
  virtual void RenderRecord(std::string_view /*record*/) {}
  // Completes the document in its output stream; the caller commits the file.
  virtual void End() = 0;
};

}  // namespace nrw::report
