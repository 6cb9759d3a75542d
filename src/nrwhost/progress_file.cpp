#include "nrwhost/progress_file.h"

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "host/file_path.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

TProgressFile::TProgressFile(const std::filesystem::path& path) {
  if (path.empty()) return;
  file_ = OpenCFile(path, "w");
  if (!file_) {
    throw EUsage(fmt::format("não foi possível criar o arquivo de progresso {}", PathToUtf8(path)));
  }
}

void TProgressFile::Update(int done, int total) {
  if (!file_) return;
  std::fputs(fmt::format("{} {}\n", done, total).c_str(), file_.get());
  std::fflush(file_.get());
}

std::pair<int, int> ReadProgressFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::pair<int, int> last{0, 0};
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line still being written
    std::istringstream fields(line);
    int done = 0;
    int total = 0;
    if (fields >> done >> total) last = {done, total};
  }
  return last;
}

}  // namespace nrw::nrwhost
