// TSharedLibrary: a library loaded into the process for the lifetime of the object (dlopen on
// POSIX, LoadLibraryW on Windows), and its exported functions by name.
#pragma once

#include <filesystem>
#include <string>

namespace nrw::nrwhost {

class TSharedLibrary {
 public:
  // Loads exactly the file named (an absolute path, never a search). Raises
  // std::runtime_error with the loader's message when the file is no loadable library.
  explicit TSharedLibrary(const std::filesystem::path& path);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // The exported function; null when there is none of that name (`why` then tells).
  void* Symbol(const char* name, std::string& why) const;

 private:
  void* handle_ = nullptr;
};

}  // namespace nrw::nrwhost
