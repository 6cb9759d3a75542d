#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "demo/demo_server.h"
#include "nrw/book/book_copy.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"

namespace nrw::demo {
namespace {

// A SQLite file in the temporary folder, removed with its journal at the end.
class TTemporaryDemoFile {
 public:
  TTemporaryDemoFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nrw-demo-XXXXXX.sqlite").string();
    const int fd = ::mkstemps(pattern.data(), 7);
    if (fd < 0) throw Exception("Não foi possível criar um arquivo temporário em " + pattern);
    ::close(fd);
    path_ = pattern;
  }
  ~TTemporaryDemoFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    std::filesystem::remove(path_ + "-journal", ignored);
  }
  TTemporaryDemoFile(const TTemporaryDemoFile&) = delete;
  TTemporaryDemoFile& operator=(const TTemporaryDemoFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

TDemoSummary GerarBancoDemoNoServidor(TPostgreSQLConnection& server, const TDemoOptions& options) {
  const TTemporaryDemoFile file;
  TDemoSummary summary;
  {
    const auto connection = OpenConnection(file.Path(), false);
    summary = GerarBancoDemo(*connection, options);
  }
  const auto source = OpenConnection(file.Path(), true);
  CopyBook(*source, server);
  return summary;
}

}  // namespace nrw::demo
