#include "host_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace nrw::nrwhost::test_support {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<char*> Argv(std::vector<std::string>& storage) {
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void Open(int fd, const std::filesystem::path& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0644);
  }
  posix_spawn_file_actions_t* Get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::vector<std::string> WithTheBooksYear(const std::vector<std::string>& args) {
  if (args.empty() || args.front() != "run") return args;
  std::vector<std::string> given{args.front()};
  given.insert(given.end(), kYearOfTheBooks.begin(), kYearOfTheBooks.end());
  given.insert(given.end(), args.begin() + 1, args.end());
  return given;
}

pid_t SpawnAsGiven(const std::vector<std::string>& args, FileActions& actions) {
  std::vector<std::string> storage{HostPath().string()};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(storage);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], actions.Get(), nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + storage[0]);
  }
  return pid;
}

pid_t Spawn(const std::vector<std::string>& args, FileActions& actions) {
  return SpawnAsGiven(WithTheBooksYear(args), actions);
}

int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;

// The master side of a new pseudo-terminal, closed on destruction.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() { close(master_); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  std::filesystem::path SlavePath() const { return ptsname(master_); }
  // Reads what is there; false when the other side is gone and nothing is left.
  bool Drain(std::string& text) const {
    char buffer[4096];
    while (true) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<size_t>(n));
        continue;
      }
      return n < 0 && errno == EAGAIN;
    }
  }
  void Wait(int milliseconds) const {
    pollfd fd{master_, POLLIN, 0};
    poll(&fd, 1, milliseconds);
  }

 private:
  int master_;
};

}  // namespace

std::filesystem::path HostPath() {
  return NRW_HOST_PROGRAM;
}

std::filesystem::path PluginPath() {
  return NRW_PLUGIN_MODULE;
}

std::filesystem::path LibraryPath() {
  return NRW_LIBRARY_FILE;
}

std::filesystem::path PluginWithoutClassPath() {
  return NRW_PLUGIN_WITHOUT_CLASS;
}

HostResult RunHost(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
  return RunHostAsGiven(WithTheBooksYear(args), scratch);
}

HostResult RunHostAsGiven(const std::vector<std::string>& args,
                          const std::filesystem::path& scratch) {
  const auto out = scratch / ".host-stdout";
  const auto err = scratch / ".host-stderr";
  FileActions actions;
  actions.Open(STDOUT_FILENO, out, kWrite);
  actions.Open(STDERR_FILENO, err, kWrite);
  const pid_t pid = SpawnAsGiven(args, actions);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  HostResult result{StatusOf(wait_status), ReadWhole(out), ReadWhole(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

HostResult RunHostOnTerminal(const std::vector<std::string>& args,
                             const std::filesystem::path& scratch) {
  const auto out = scratch / ".host-stdout";
  PseudoTerminal terminal;
  FileActions actions;
  actions.Open(STDOUT_FILENO, out, kWrite);
  actions.Open(STDERR_FILENO, terminal.SlavePath(), O_RDWR | O_NOCTTY);
  const pid_t pid = Spawn(args, actions);
  HostResult result;
  int wait_status = 0;
  while (waitpid(pid, &wait_status, WNOHANG) == 0) {
    terminal.Wait(50);
    terminal.Drain(result.err);
  }
  terminal.Drain(result.err);
  result.status = StatusOf(wait_status);
  result.out = ReadWhole(out);
  std::filesystem::remove(out);
  return result;
}

BackgroundHost::BackgroundHost(const std::vector<std::string>& args,
                               const std::filesystem::path& scratch)
    : out_(scratch / ".host-stdout"), err_(scratch / ".host-stderr") {
  FileActions actions;
  actions.Open(STDOUT_FILENO, out_, kWrite);
  actions.Open(STDERR_FILENO, err_, kWrite);
  pid_ = Spawn(args, actions);
}

BackgroundHost::~BackgroundHost() {
  if (pid_ < 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void BackgroundHost::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

std::string BackgroundHost::OutputSoFar() const {
  return ReadWhole(out_);
}

HostResult BackgroundHost::Wait() {
  // A host that hangs fails the test instead of hanging it.
  int wait_status = 0;
  for (int waited = 0; waitpid(pid_, &wait_status, WNOHANG) == 0; waited += 10) {
    if (waited >= 60'000) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &wait_status, 0);
      break;
    }
    usleep(10'000);
  }
  pid_ = -1;
  HostResult result{StatusOf(wait_status), ReadWhole(out_), ReadWhole(err_)};
  std::filesystem::remove(out_);
  std::filesystem::remove(err_);
  return result;
}

}  // namespace nrw::nrwhost::test_support
