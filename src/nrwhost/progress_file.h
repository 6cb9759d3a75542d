// TProgressFile: the run's progress (companies printed of the companies selected) for another
// program to follow, one line "DONE TOTAL" per update, each flushed as it is written, so a
// reader always finds complete lines and the last one is the latest. `nrwhost serve` starts
// every run with one in the run's folder and shows it as a progress bar. An empty path writes
// nothing.
//
// The file is one of the run's outputs: looked at before the book is read like the others
// (output_target.h), it is put in place, empty, as the run starts (an earlier file of its name
// kept aside) and stays after the run only when Keep is called; otherwise the earlier file
// comes back or, if there was none, the name is removed. A FIFO or a device is written straight
// through. A file that cannot be created is a usage error naming it.
#pragma once

#include <filesystem>
#include <utility>

#include "report/output_target.h"
#include "rtl/c_file.h"

namespace nrw::nrwhost {

class TProgressFile {
 public:
  explicit TProgressFile(const std::filesystem::path& path);
  ~TProgressFile();
  TProgressFile(const TProgressFile&) = delete;
  TProgressFile& operator=(const TProgressFile&) = delete;

  void Update(int done, int total);
  // The run succeeded: the file stays, the earlier one goes.
  void Keep();

 private:
  report::OutputTarget target_;
  CFilePtr file_;
  bool placed_ = false;            // the file is at its name
  std::filesystem::path earlier_;  // the file it replaced, until Keep
};

// The last complete line of a progress file as (done, total); (0, 0) when there is none yet.
std::pair<int, int> ReadProgressFile(const std::filesystem::path& path);

}  // namespace nrw::nrwhost
