// The platform's part of AtomicFile: a new file of a fresh name beside the destination, its data
// forced to the disk, and the rename that puts it in the destination's place in one step (the
// destination, if any, replaced). Failures come back as the system's message, for AtomicFile's
// own errors that name the destination.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace nrw::report {

struct TTemporaryFile {
  std::FILE* Stream = nullptr;  // open for binary writing; null on failure
  std::filesystem::path Path;
  std::string Error;  // why it could not be created
};

// A new file in `folder` whose name begins with `prefix`, readable as an output file usually is.
TTemporaryFile CreateTemporaryFile(const std::filesystem::path& folder, const std::string& prefix);
// Flushes the stream and its file to the disk; false when that fails.
bool SyncToDisk(std::FILE* stream);
// Renames `from` to `to`, replacing `to`; empty on success, else the system's message.
std::string MoveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to);
void RemoveFile(const std::filesystem::path& path);

}  // namespace nrw::report
