// TChildProcess: a program started with its arguments as they are (no shell reads them), its
// standard input empty, its output and errors into two files. The child gets none of the
// parent's open files (listening sockets, connections), its own process group (a Ctrl-C at the
// parent's terminal does not reach it: the parent decides) and the default signal handling; on
// Linux it ends with its parent. The object owns the child: destroying it kills a child still
// running and waits for it.
//
// Starting raises std::system_error when the system cannot create the process; a program that
// cannot be executed ends at once with status 127.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TChildExit {
  int Status = 0;  // the exit status when the child exited
  int Signal = 0;  // the signal that ended it, else 0
};

class TChildProcess {
 public:
  TChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& output, const std::filesystem::path& errors);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // How the child ended, once it has; never blocks.
  std::optional<TChildExit> Poll();
  void Interrupt() const;  // SIGINT: the run stops as at a Ctrl-C
  void Kill() const;       // SIGKILL

 private:
  pid_t pid_ = -1;
  std::optional<TChildExit> exit_;
};

}  // namespace nrw::nrwhost
