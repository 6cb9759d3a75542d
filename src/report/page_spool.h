// PageSpool: finished pages kept on disk until the page count is known. Pages are appended as
// they complete and read back in order, so memory holds one page however long the report.
// The spool is an anonymous temporary file: it disappears when closed, also after a failure.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "report/page_display.h"

namespace nrw::report {

class PageSpool {
 public:
  PageSpool();  // Exception when no temporary file can be had
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;

  void Write(const PageDisplay& page);
  int PageCount() const { return pages_; }

  // Switches to reading: the following Read calls return the pages in order.
  void Rewind();
  bool Read(PageDisplay& page);  // false after the last page

 private:
  template <class T>
  void Put(const T& value);
  template <class T>
  T Take();

  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  int pages_ = 0;
  int read_ = 0;
  std::string buffer_;  // one page's record, written or read at once
  size_t cursor_ = 0;
};

}  // namespace nrw::report
