// AtomicFile: an output file that appears whole or not at all, alone or as one of a set. Writes
// go to a temporary file: in the destination's folder for a file that is replaced (so the final
// rename stays on one file system), in the system's temporary folder for a target written
// straight through (output_target.h: a device, a FIFO, the own output), which is copied there
// only when the set is committed. Destroyed without Commit, the temporary file is removed and
// any earlier file of the destination's name is left untouched.
//
// CommitTogether commits a set: the targets written through first (what reached them cannot be
// taken back, so nothing is replaced before they took it all), then each replacement, with the
// earlier file kept aside; when one fails, the files replaced before it get their earlier
// files back and the new names are removed, so the set appears whole or not at all.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "nrw/report/output_target.h"
#include "nrw/rtl/export.h"

namespace nrw {

class NRW_API AtomicFile {
 public:
  // Exception naming the destination when it cannot be written (output_target.h).
  explicit AtomicFile(std::filesystem::path destination);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The destination as given (a link, not the file it names).
  const std::filesystem::path& Destination() const { return target_.Named; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }
  bool Committed() const { return committed_; }
  bool WrittenThrough() const { return target_.WrittenThrough; }

  // The open stream, for writers that want stdio (fmt).
  std::FILE* Stream() const { return file_; }
  void Write(std::string_view bytes);
  void Write(const void* data, size_t size);
  void Flush();

  // Flushes and closes the temporary file, which stays until Commit: a writer of many files
  // need not hold them all open.
  void Seal();
  // Flushes, closes (unless sealed) and puts the file in place. Exception naming the
  // destination on failure (the temporary file is then removed by the destructor).
  void Commit();

 private:
  friend void CommitTogether(const std::vector<AtomicFile*>& files);

  [[noreturn]] void RaiseWriteError() const;
  // The steps of a commit: Publish puts the file in place (a replaced file's earlier one kept
  // aside), Retract undoes it, Settle drops what was kept.
  void Publish();
  void Retract();
  void Settle();
  void CopyThrough() const;

  report::OutputTarget target_;
  std::filesystem::path temporary_;
  std::filesystem::path earlier_;  // the replaced file, kept until Settle
  std::FILE* file_ = nullptr;
  bool sealed_ = false;
  bool published_ = false;
  bool committed_ = false;
};

// Commits every file, or none: exception naming the file that failed (and, should an earlier
// file fail to come back, where it was kept).
NRW_API void CommitTogether(const std::vector<AtomicFile*>& files);

}  // namespace nrw
