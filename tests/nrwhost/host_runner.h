// Runs the built nrwhost as a child process and captures what it says.
#pragma once

#include <sys/types.h>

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
// A plug-in whose ClassDll returns no report class.
std::filesystem::path PluginWithoutClassPath();

// The books of these tests move in 2026 (the demo's and those the tests write): a `run` they
// start is given that year before its own options, so that its dates, given after, win. Its
// default period, the month before the emission, would hold nothing of those books.
inline const std::vector<std::string> kYearOfTheBooks = {"--param", "pDataInicial=01/01/2026",
                                                         "--param", "pDataFinal=31/12/2026"};

// stdout and stderr go through files in `scratch`. A `run` prints kYearOfTheBooks unless its
// own options give other dates; here and below.
HostResult RunHost(const std::vector<std::string>& args, const std::filesystem::path& scratch);
// The same with the options as given: a run without dates prints its default period.
HostResult RunHostAsGiven(const std::vector<std::string>& args,
                          const std::filesystem::path& scratch);
// The same with stderr on a pseudo-terminal (what a user at a terminal sees); stdout to a file.
HostResult RunHostOnTerminal(const std::vector<std::string>& args,
                             const std::filesystem::path& scratch);

// A host started in the background, for tests that act on it while it runs (signals, the
// server under it). Its outputs go through files in `scratch`, read by Wait.
class BackgroundHost {
 public:
  BackgroundHost(const std::vector<std::string>& args, const std::filesystem::path& scratch);
  ~BackgroundHost();  // a host still running is killed
  BackgroundHost(const BackgroundHost&) = delete;
  BackgroundHost& operator=(const BackgroundHost&) = delete;

  void Signal(int signal) const;
  pid_t Pid() const { return pid_; }
  // What the host has written to stdout so far.
  std::string OutputSoFar() const;
  // Waits for the host to end; one still running after a minute is killed (status -1).
  HostResult Wait();

 private:
  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
};

}  // namespace nrw::nrwhost::test_support
