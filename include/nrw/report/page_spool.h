// PageSpool: finished pages kept on disk until the page count is known. Pages are appended as
// they complete and read back in order, so memory holds one page however long the report.
// The spool is an anonymous temporary file: it disappears when closed, also after a failure.
// A spool may also be a named file, written by one process and appended by another that joins
// the pages of several (nrwhost run --jobs); the named file is then its creator's to remove.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/page_display.h"
#include "nrw/rtl/c_file.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

// A page as one record of bytes, the spool's own: a cheap copy of a page that holds only
// what it shows. EncodePage puts it at `at` and ends `record` there; DecodePage raises
// Exception for a broken record.
NRW_API void EncodePage(const PageDisplay& page, std::string& record, size_t at = 0);
NRW_API void DecodePage(std::string_view record, PageDisplay& page);

class NRW_API PageSpool {
 public:
  PageSpool();  // Exception when no temporary file can be had
  // A spool in the named file, created or emptied (Exception naming it on failure).
  explicit PageSpool(const std::filesystem::path& file);
  PageSpool(const PageSpool&) = delete;
  PageSpool& operator=(const PageSpool&) = delete;

  void Write(const PageDisplay& page);
  int PageCount() const { return pages_; }
  // Writes what is buffered to the file (a named spool, before another process reads it).
  void Flush();
  // Appends the `pages` pages a named spool wrote to `file`, read after this spool's pages,
  // from that file where it is, opened when reading reaches it (it must stay until then);
  // nothing may be written after them. Exception naming the file when it cannot be read or ends
  // before its pages do.
  // `prepared`, when given: the same pages laid out as text ahead of their numbers
  // (text_renderer.h), each after its length, read beside them.
  void AppendFile(const std::filesystem::path& file, int pages,
                  const std::filesystem::path& prepared = {});

  // Switches to reading: the following Read calls return the pages in order.
  void Rewind();
  bool Read(PageDisplay& page);  // false after the last page
  // The same, the page left as EncodePage made it; with `unless_prepared`, a page whose text is
  // prepared is passed over, `record` left empty (a run writing only text needs no more).
  bool ReadRecord(std::string& record, bool unless_prepared = false);
  // Whether the page read last has its text prepared, and that text (until the next read).
  bool HasPrepared() const { return has_prepared_; }
  std::string_view Prepared() const { return prepared_; }

 private:
  void WriteBuffer();  // buffer_: the record's length, then the record

  std::vector<char> stdio_buffer_;  // outlives file_, which uses it
  // Pages of other spools, read after this one's.
  struct NRW_API Appended {
    std::filesystem::path Path;
    int Pages = 0;
    std::filesystem::path Prepared;  // empty: none
  };

  CFilePtr file_;
  int pages_ = 0;  // this spool's and the appended ones
  int own_pages_ = 0;
  int read_ = 0;
  std::vector<Appended> appended_;
  bool reading_open_ = false;          // an appended spool is being read (reading_)
  size_t reading_ = 0;                 // the appended spool open for reading
  int reading_first_ = 0;              // the number, from 0, of its first page in the run
  std::vector<char> appended_buffer_;  // outlives appended_file_, which uses it
  CFilePtr appended_file_;
  std::vector<char> prepared_buffer_;  // outlives prepared_file_, which uses it
  CFilePtr prepared_file_;             // the open appended spool's prepared text, if any
  bool has_prepared_ = false;
  std::string prepared_;
  std::string buffer_;  // one page's record, written or read at once
};

}  // namespace nrw::report
