// TProgressFile: the run's progress (companies printed of the companies selected) for another
// program to follow, one line "DONE TOTAL" per update, each flushed as it is written, so a
// reader always finds complete lines and the last one is the latest. `nrwhost serve` starts
// every run with one in the run's folder and shows it as a progress bar. An empty path writes
// nothing; a file that cannot be created is a usage error naming it.
#pragma once

#include <filesystem>
#include <utility>

#include "rtl/c_file.h"

namespace nrw::nrwhost {

class TProgressFile {
 public:
  explicit TProgressFile(const std::filesystem::path& path);

  void Update(int done, int total);

 private:
  CFilePtr file_;
};

// The last complete line of a progress file as (done, total); (0, 0) when there is none yet.
std::pair<int, int> ReadProgressFile(const std::filesystem::path& path);

}  // namespace nrw::nrwhost
