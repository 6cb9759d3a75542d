// Runs the built nrwhost as a child process and captures what it says.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nrw::nrwhost::test_support {

struct HostResult {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::filesystem::path HostPath();     // the nrwhost of this build
std::filesystem::path PluginPath();   // the plug-in of this build
std::filesystem::path LibraryPath();  // libnrw.so: a library without the entry points

// stdout and stderr go through files in `scratch`.
HostResult RunHost(const std::vector<std::string>& args, const std::filesystem::path& scratch);
// The same with stderr on a pseudo-terminal (what a user at a terminal sees); stdout to a file.
HostResult RunHostOnTerminal(const std::vector<std::string>& args,
                             const std::filesystem::path& scratch);

}  // namespace nrw::nrwhost::test_support
