// PdfPagePipeline: pages' content streams made and compressed on worker threads and handed
// back in page order. Submit copies the page, as a record of bytes (page_spool.h), into one of
// a fixed ring of slots (a few for each thread), so memory holds a bounded number of pages
// however long the report; when the ring is full, Submit first hands back the oldest page.
// Workers take pages a few at a time and decode them themselves. A page's stream depends on
// the page alone, so the output does not depend on the number of threads. With one thread the
// work is done on the caller's thread, at Submit, on the caller's page (no copy).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "nrw/report/page_display.h"
#include "report/pdf/pdf_face.h"

namespace nrw::report {

// What a worker made of a page.
struct PipelinePage {
  std::string Stream;                // the page's content, compressed
  std::vector<UsedCharacters> Used;  // by face
  PageDisplay Headings;              // the page's texts marked for the outline, in their bands
};

// The work on one page, one per thread.
class PipelineWorker {
 public:
  virtual ~PipelineWorker() = default;
  virtual void Render(const PageDisplay& page, PipelinePage& made) = 0;
};

class PdfPagePipeline {
 public:
  using MakeWorker = std::function<std::unique_ptr<PipelineWorker>()>;
  using Collect = std::function<void(PipelinePage& made)>;

  PdfPagePipeline(int threads, size_t faces, const MakeWorker& make_worker, Collect collect);
  ~PdfPagePipeline();
  PdfPagePipeline(const PdfPagePipeline&) = delete;
  PdfPagePipeline& operator=(const PdfPagePipeline&) = delete;

  // Collect may be called, for earlier pages, before it returns. A worker's exception comes
  // out of the Submit or Drain that collects its page.
  void Submit(const PageDisplay& page);
  // The same for a page as its spool record.
  // The page as its spool record, its page number marks to take `page_number`.
  void SubmitRecord(std::string_view record, int page_number);
  // Hands back every page submitted.
  void Drain();

 private:
  struct Slot {
    std::string Record;  // the page (the caller reuses its own)
    int Number = 0;      // what its page number marks take; 0: they are in place
    PipelinePage Made;
    bool Done = false;
    std::exception_ptr Error;
  };
  static constexpr uint64_t kBatch = 4;  // pages a worker takes at once, at most

  void Work(PipelineWorker& worker, PageDisplay& page);
  void CollectOldest(std::unique_lock<std::mutex>& lock);
  void Prepare(Slot& slot);
  // The slot the next page goes to, once the ring has room for it.
  Slot& NextSlot();
  void Publish();

  Collect collect_;
  size_t faces_;
  std::unique_ptr<PipelineWorker> inline_worker_;  // one thread: the caller's
  PageDisplay inline_page_;                        // a record decoded for it
  std::vector<Slot> slots_;
  uint64_t submitted_ = 0;
  uint64_t taken_ = 0;
  uint64_t collected_ = 0;
  bool stopping_ = false;
  bool collector_waiting_ = false;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable page_done_;
  std::vector<std::jthread> threads_;
};

}  // namespace nrw::report
