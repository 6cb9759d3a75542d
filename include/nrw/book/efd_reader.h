// TEfdReader: reads an EFD ICMS/IPI file record by record, in one pass with a small buffer.
//
// Lines end in CRLF or LF; each is Latin-1 (as filed) or UTF-8 (as some tools write) and is
// handed out as UTF-8. The file ends at the record 9999, whose line count is checked; what
// follows it (a signature block) is not read. A line outside `|REG|...|`, a
// record name that no block of the layout has, a record with fewer fields than its oldest
// layout or more than its newest, a NUL byte, or an end of file before 9999 raise
// EImportError naming the file and the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "nrw/book/efd_record.h"
#include "nrw/rtl/c_file.h"
#include "nrw/rtl/export.h"

namespace nrw::book {

class NRW_API TEfdReader {
 public:
  // `name` is the file as messages show it.
  TEfdReader(const std::filesystem::path& path, std::string name);

  // Reads the next record; false after 9999.
  bool Next();
  const TEfdRecord& Record() const { return record_; }

  uint64_t BytesRead() const { return bytes_read_; }
  uint64_t Size() const { return size_; }

 private:
  bool ReadLine();
  bool Fill();
  void Split();
  void CheckRecord() const;

  std::string name_;
  CFilePtr file_;
  uint64_t size_ = 0;
  uint64_t bytes_read_ = 0;
  std::vector<char> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  std::string raw_;
  std::string line_;
  int64_t line_number_ = 0;
  bool finished_ = false;
  TEfdRecord record_;
  std::vector<std::string_view> fields_;  // reused from line to line
};

// Whether the start of a file is an EFD's: "|0000|" after an optional UTF-8 byte order mark.
NRW_API bool LooksLikeEfd(std::string_view head);

}  // namespace nrw::book
