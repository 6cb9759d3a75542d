// OutputTarget: where a file of a run goes, looked at before anything is written. A regular file
// (or a new name) is replaced whole through a temporary file beside it; a symbolic link is
// followed and the file it names replaced, the link kept; a character device, a FIFO or the file
// this process's own output goes to is written straight through, never replaced. Refused, with
// an exception naming the target and saying what is wrong: a folder, a missing folder or a
// path through a file, a folder where no file may be made, a name too long for its folder, a
// block device or socket, and a file of several names (hard links): replacing it would part
// the names, writing it in place would leave every name half-written if the run failed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include "nrw/rtl/export.h"

namespace nrw::report {

struct NRW_API OutputTarget {
  std::filesystem::path Named;  // as given
  std::filesystem::path File;   // the file written: symbolic links followed
  bool WrittenThrough = false;  // a device, a FIFO, the own output
  bool Exists = false;          // an earlier regular file, replaced
};

// `probe`: a file is made in the target's folder and removed again, so that a folder where
// none may be made is refused now (the folder of many targets is probed once by its first).
NRW_API OutputTarget InspectOutputTarget(const std::filesystem::path& path, bool probe = true);

// Exception naming both when two targets are one file (the same name written twice, two names
// of one file, a link and its file).
NRW_API void CheckDistinctTargets(const std::vector<OutputTarget>& targets);

// Exception naming both when a target is one of the files the run reads (its book, plug-in or
// template): an output never replaces what it is made from.
NRW_API void CheckNoInputReplaced(const std::vector<OutputTarget>& targets,
                                  const std::vector<std::filesystem::path>& inputs);

}  // namespace nrw::report
