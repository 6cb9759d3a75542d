// The platform's part of AtomicFile and of the output targets: what a path names (following
// symbolic links), a new file of a fresh name beside the destination with the earlier file's
// mode and owner, its data forced to the disk, and the replacement that puts it in the
// destination's place in one step while the earlier file is kept aside until the caller drops it
// or puts it back. Targets that are no regular file (a device, a FIFO, the process's own output)
// are opened and written straight through. Failures come back as the system's message, for the
// callers' own errors that name the file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include "nrw/rtl/export.h"

namespace nrw::report {

enum class TTargetKind {
  Missing,  // nothing of that name: a new file
  Regular,  // a file, replaced as a whole
  Folder,
  Stream,  // a character device, a FIFO, or the file this process's output goes to
  Other,   // a block device, a socket: never written
};

struct NRW_API TTargetStatus {
  TTargetKind Kind = TTargetKind::Missing;
  unsigned Links = 0;  // names of a regular file
  // Why the path could not be looked at (a name too long, a folder that may not be read);
  // Kind is then Missing.
  std::string Error;
};

// What the path names, symbolic links followed.
NRW_API TTargetStatus TargetStatus(const std::filesystem::path& path);
// An identity of an existing file, the same for every path that names it; empty when it has none.
NRW_API std::string FileIdentity(const std::filesystem::path& path);
// True when a file of this name may be made in `folder` (its length in the system's units).
NRW_API bool NameFits(const std::filesystem::path& folder, const std::filesystem::path& name);

struct NRW_API TTemporaryFile {
  std::FILE* Stream = nullptr;  // open for binary writing; null on failure
  std::filesystem::path Path;
  std::string Error;         // why it could not be created
  bool NoSuchEntry = false;  // the system said the folder is not there
};

// A new hidden file in `folder` named after `name` (shortened as needed for a name of its own to
// fit), with the mode, owner and group of `earlier` where the process may set them, or the mode
// of a new file when `earlier` is empty.
NRW_API TTemporaryFile CreateTemporaryFile(const std::filesystem::path& folder,
                                           const std::filesystem::path& name,
                                           const std::filesystem::path& earlier);
// Flushes the stream and its file to the disk; false when that fails.
NRW_API bool SyncToDisk(std::FILE* stream);

struct NRW_API TReplacement {
  std::string Error;  // empty on success; nothing then changed
  // Where the earlier file of `to` now is, if there was one.
  std::filesystem::path Earlier;
};

// Puts `from` in the place of `to` in one step; an earlier file of `to` is kept at
// TReplacement::Earlier (in the same folder) until RemoveFile or PutBack.
NRW_API TReplacement ReplaceKeepingEarlier(const std::filesystem::path& from,
                                           const std::filesystem::path& to);
// Puts the earlier file back in the place of `to`; empty on success, else the system's message.
NRW_API std::string PutBack(const std::filesystem::path& earlier, const std::filesystem::path& to);
NRW_API void RemoveFile(const std::filesystem::path& path);

// A Stream target opened for writing; null with `error` set on failure.
NRW_API std::FILE* OpenWrittenThrough(const std::filesystem::path& path, std::string& error);

// While it lives, a reader of a FIFO or pipe that goes away makes the writes fail (EPIPE)
// instead of ending the process, so that the run ends as on any failed write, its temporary
// files removed.
class NRW_API TBrokenPipeGuard {
 public:
  TBrokenPipeGuard();
  ~TBrokenPipeGuard();
  TBrokenPipeGuard(const TBrokenPipeGuard&) = delete;
  TBrokenPipeGuard& operator=(const TBrokenPipeGuard&) = delete;

 private:
  void* previous_ = nullptr;  // the signal's earlier disposition
};

}  // namespace nrw::report
