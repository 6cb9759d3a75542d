// TProgressFile: the run's progress for another program to follow, one line per update, each
// flushed as it is written, so a reader always finds complete lines and the last one is the
// latest. "DONE TOTAL" while the companies print (companies printed of the companies
// selected), then "DONE TOTAL WRITTEN PAGES" while the outputs are written (pages written of
// the pages of the report; WRITTEN = PAGES: the files are being closed). `nrwhost serve`
// starts every run with one in the run's folder and shows it as a progress bar. An empty path
// writes nothing.
//
// The file is one of the run's outputs: looked at before the book is read like the others
// (output_target.h), it is put in place, empty, as the run starts (an earlier file of its name
// kept aside) and stays after the run only when Keep is called; otherwise the earlier file
// comes back or, if there was none, the name is removed. A FIFO or a device is written straight
// through. A file that cannot be created is a usage error naming it.
#pragma once

#include <chrono>
#include <filesystem>

#include "nrw/report/output_target.h"
#include "nrw/rtl/c_file.h"

namespace nrw::nrwhost {

struct TProgress {
  int Done = 0;
  int Total = 0;
  int Written = 0;
  int Pages = 0;  // 0 until the outputs are being written
};

class TProgressFile {
 public:
  explicit TProgressFile(const std::filesystem::path& path);
  ~TProgressFile();
  TProgressFile(const TProgressFile&) = delete;
  TProgressFile& operator=(const TProgressFile&) = delete;

  void Update(int done, int total);
  // A line at most every few tenths of a second, but the first and the last page's.
  void Writing(int written, int pages);
  // The run succeeded: the file stays, the earlier one goes.
  void Keep();

 private:
  void Write(const TProgress& progress);

  report::OutputTarget target_;
  CFilePtr file_;
  bool placed_ = false;            // the file is at its name
  std::filesystem::path earlier_;  // the file it replaced, until Keep
  TProgress last_;
  std::chrono::steady_clock::time_point written_at_;
};

// The last complete line of a progress file; all zero when there is none yet.
TProgress ReadProgressFile(const std::filesystem::path& path);

}  // namespace nrw::nrwhost
