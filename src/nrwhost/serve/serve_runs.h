// TRunQueue: the report runs of `nrwhost serve`. Each run is the nrwhost program itself
// running `run` in a child process (child_process.h), so a run that fails or crashes never
// takes the server down. A run gets a folder of its own under the queue's folder, named by an
// opaque random id; its outputs have fixed names there (the request names none of them).
//
// At most MaxRunning children run at once; later runs wait in order, up to MaxWaiting of them
// (Submit raises ERunQueueFull beyond). The progress is the child's progress file
// (progress_file.h): the companies printed, then the pages written. A run writes the call log
// only when asked. A finished run keeps its files for Keep after it ended, then its folder
// and its record go; and the files of the runs that ended well stay within KeepBytes together:
// past it the oldest go first, all but the newest (whose files the user is about to open, even
// when they alone pass the limit). Each run belongs to a session (a browser), which lists its
// runs. Cancel interrupts the child (SIGINT, the run's own Ctrl-C: on a server the
// running statement is cancelled), kills it if it has not ended after CancelGrace, and removes
// whatever it wrote; a waiting run is dropped at once. A failed run keeps no file, only its
// message: the report's own, as `run` printed it.
//
// The queue is used from many threads at once. Destroying it kills the children still running
// and removes every run's folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nrw::nrwhost {

enum class TRunState { Waiting, Running, Done, Failed, Canceled };

// The files of a finished run.
enum class TRunFile { Pdf, Text, Sheet, Trace };
inline constexpr TRunFile kRunFiles[] = {TRunFile::Pdf, TRunFile::Text, TRunFile::Sheet,
                                         TRunFile::Trace};

struct TRunStatus {
  std::string Id;
  std::string Description;  // as the page described it
  TRunState State = TRunState::Waiting;
  int Done = 0;                       // companies printed
  int Total = 0;                      // companies selected; 0 until the run reports
  int Written = 0;                    // pages written to the outputs, once every company is printed
  int ToWrite = 0;                    // the report's pages; 0 until the outputs are written
  std::string Message;                // why it failed
  std::vector<std::string> Warnings;  // what `run` warned about the book
  std::string Summary;                // the period and the companies printed
  int Pages = 0;
  std::vector<TRunFile> Files;  // those written
};

// A run asked for: the options of `run` but its outputs, trace and progress file, which the
// queue adds.
struct TRunRequest {
  std::vector<std::string> Arguments;
  bool Trace = false;  // also the call log
  std::string Session;
  std::string Description;
};

struct TRunQueueSettings {
  std::filesystem::path Program;  // nrwhost
  std::filesystem::path Folder;   // holds one folder per run; created and removed by the queue
  int MaxRunning = 2;
  int MaxWaiting = 8;
  std::chrono::milliseconds Keep = std::chrono::minutes(30);
  uintmax_t KeepBytes = uintmax_t{1} << 30;
  std::chrono::milliseconds CancelGrace = std::chrono::seconds(3);
};

class ERunQueueFull : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TRunQueue {
 public:
  explicit TRunQueue(TRunQueueSettings settings);
  ~TRunQueue();
  TRunQueue(const TRunQueue&) = delete;
  TRunQueue& operator=(const TRunQueue&) = delete;

  // Returns the run's id.
  std::string Submit(TRunRequest request);
  std::optional<TRunStatus> Status(const std::string& id) const;
  // The runs of a session still kept, in the order they were asked for.
  std::vector<TRunStatus> SessionRuns(const std::string& session) const;
  // False when there is no such run; a finished run stays as it is.
  bool Cancel(const std::string& id);
  // A file of a run that ended well.
  std::optional<std::filesystem::path> File(const std::string& id, TRunFile file) const;

  static const char* FileName(TRunFile file);

 private:
  struct Run;

  void Supervise();
  void StartWaiting();
  void CheckRunning();
  void Conclude(Run& run);
  void RemoveExpired();
  void KeepWithinBytes();
  TRunStatus StatusOf(const Run& run) const;
  std::filesystem::path FolderOf(const std::string& id) const;

  const TRunQueueSettings settings_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::unique_ptr<Run>> runs_;
  std::vector<std::string> waiting_;  // ids, first come first
  uint64_t submitted_ = 0;
  bool stopping_ = false;
  std::thread supervisor_;
};

}  // namespace nrw::nrwhost
