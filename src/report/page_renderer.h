// PageRenderer: draws laid-out pages (page_display.h) into one output document. The engine
// feeds every renderer the same pages, in order, once the page count is known.
#pragma once

#include "report/page_display.h"

namespace nrw::report {

class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  virtual void Begin(int page_count) = 0;
  virtual void RenderPage(const PageDisplay& page) = 0;
  // Completes the document in its output stream; the caller commits the file.
  virtual void End() = 0;
};

}  // namespace nrw::report
