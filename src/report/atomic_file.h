// AtomicFile: an output file that appears whole or not at all. Writes go to a temporary file in
// the destination's folder (so the final rename stays on one file system); Commit renames it
// into place. Destroyed without Commit, the temporary file is removed and any earlier file of
// the destination's name is left untouched.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace nrw {

class AtomicFile {
 public:
  // Exception naming the destination when its folder does not exist or is not writable.
  explicit AtomicFile(std::filesystem::path destination);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& Destination() const { return destination_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  bool Committed() const { return committed_; }

  // The open stream, for writers that want stdio (fmt).
  std::FILE* Stream() const { return file_; }
  void Write(std::string_view bytes);
  void Write(const void* data, size_t size);
  void Flush();

  // Flushes and closes the temporary file, which stays until Commit renames it: a writer of
  // many files need not hold them all open.
  void Seal();
  // Flushes, closes (unless sealed) and renames into place. Exception naming the destination on
  // failure (the temporary file is then removed by the destructor).
  void Commit();

 private:
  [[noreturn]] void RaiseWriteError() const;

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
  bool sealed_ = false;
  bool committed_ = false;
};

}  // namespace nrw
