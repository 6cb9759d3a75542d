// A fresh folder under the system's temporary folder, removed with its files at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nrw::test_support {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Entries() const;  // file names, sorted

 private:
  std::filesystem::path path_;
};

}  // namespace nrw::test_support
