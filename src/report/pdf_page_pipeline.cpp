#include "report/pdf_page_pipeline.h"

#include <algorithm>

#include "nrw/report/page_spool.h"

namespace nrw::report {

PdfPagePipeline::PdfPagePipeline(int threads, size_t faces, const MakeWorker& make_worker,
                                 Collect collect)
    : collect_(std::move(collect)), faces_(faces) {
  if (threads <= 1) {
    inline_worker_ = make_worker();
    slots_.resize(1);
    return;
  }
  slots_.resize(4 * kBatch * static_cast<size_t>(threads) / 2);
  std::vector<std::unique_ptr<PipelineWorker>> workers;
  for (int i = 0; i < threads; ++i) workers.push_back(make_worker());
  for (auto& worker : workers) {
    threads_.emplace_back([this, w = std::move(worker)] {
      PageDisplay page;  // the worker's own, decoded from the slots
      Work(*w, page);
    });
  }
}

PdfPagePipeline::~PdfPagePipeline() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  threads_.clear();  // joins
}

void PdfPagePipeline::Prepare(Slot& slot) {
  slot.Done = false;
  slot.Error = nullptr;
  slot.Made.Used.resize(faces_);
  for (UsedCharacters& used : slot.Made.Used) used.Clear();
}

// A worker takes the pages waiting, a few at a time: waking a thread costs more than a page.
void PdfPagePipeline::Work(PipelineWorker& worker, PageDisplay& page) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || taken_ < submitted_; });
    if (stopping_) return;
    const uint64_t first = taken_;
    const uint64_t end = std::min(submitted_, first + kBatch);
    taken_ = end;
    // Others may share what is left.
    if (taken_ < submitted_) work_ready_.notify_one();
    lock.unlock();
    for (uint64_t taken = first; taken < end; ++taken) {
      Slot& slot = slots_[taken % slots_.size()];
      try {
        DecodePage(slot.Record, page);
        if (slot.Number != 0) ResolvePageNumber(page, slot.Number);
        worker.Render(page, slot.Made);
      } catch (...) {
        slot.Error = std::current_exception();
      }
      lock.lock();
      slot.Done = true;
      const bool wake = collector_waiting_;
      lock.unlock();
      if (wake) page_done_.notify_one();
    }
    lock.lock();
  }
}

void PdfPagePipeline::CollectOldest(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[collected_ % slots_.size()];
  if (!slot.Done) {
    // Pages held back for a batch must go now: this one may be among them.
    if (taken_ < submitted_) work_ready_.notify_all();
    collector_waiting_ = true;
    page_done_.wait(lock, [&slot] { return slot.Done; });
    collector_waiting_ = false;
  }
  lock.unlock();
  if (slot.Error) {
    lock.lock();
    std::rethrow_exception(slot.Error);
  }
  collect_(slot.Made);
  lock.lock();
  ++collected_;
}

PdfPagePipeline::Slot& PdfPagePipeline::NextSlot() {
  std::unique_lock lock(mutex_);
  // Pages done already go out first, so the file grows while the workers work.
  while (collected_ < submitted_ && slots_[collected_ % slots_.size()].Done) CollectOldest(lock);
  if (submitted_ - collected_ == slots_.size()) CollectOldest(lock);
  Slot& slot = slots_[submitted_ % slots_.size()];
  lock.unlock();
  Prepare(slot);
  return slot;
}

void PdfPagePipeline::Publish() {
  const std::lock_guard lock(mutex_);
  ++submitted_;
  if (submitted_ - taken_ >= kBatch) work_ready_.notify_one();
}

void PdfPagePipeline::Submit(const PageDisplay& page) {
  if (inline_worker_) {
    Slot& slot = slots_.front();
    Prepare(slot);
    inline_worker_->Render(page, slot.Made);
    collect_(slot.Made);
    return;
  }
  Slot& slot = NextSlot();
  EncodePage(page, slot.Record);
  slot.Number = 0;
  Publish();
}

void PdfPagePipeline::SubmitRecord(std::string_view record, int page_number) {
  if (inline_worker_) {
    DecodePage(record, inline_page_);
    ResolvePageNumber(inline_page_, page_number);
    Submit(inline_page_);
    return;
  }
  Slot& slot = NextSlot();
  slot.Record.assign(record);
  slot.Number = page_number;
  Publish();
}

void PdfPagePipeline::Drain() {
  if (inline_worker_) return;
  std::unique_lock lock(mutex_);
  while (collected_ < submitted_) CollectOldest(lock);
}

}  // namespace nrw::report
