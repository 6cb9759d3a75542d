#include "report/pdf_page_pipeline.h"

namespace nrw::report {

PdfPagePipeline::PdfPagePipeline(int threads, size_t faces, const MakeWorker& make_worker,
                                 Collect collect)
    : collect_(std::move(collect)), faces_(faces) {
  if (threads <= 1) {
    inline_worker_ = make_worker();
    slots_.resize(1);
    return;
  }
  slots_.resize(2 * static_cast<size_t>(threads));
  std::vector<std::unique_ptr<PipelineWorker>> workers;
  for (int i = 0; i < threads; ++i) workers.push_back(make_worker());
  for (auto& worker : workers) {
    threads_.emplace_back([this, w = std::move(worker)] { Work(*w); });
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
  slot.Page.Used.resize(faces_);
  for (UsedCharacters& used : slot.Page.Used) used.Clear();
}

void PdfPagePipeline::Work(PipelineWorker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || taken_ < submitted_; });
    if (stopping_) return;
    Slot& slot = slots_[taken_++ % slots_.size()];
    lock.unlock();
    try {
      worker.Render(slot.Page);
    } catch (...) {
      slot.Error = std::current_exception();
    }
    lock.lock();
    slot.Done = true;
    page_done_.notify_all();
  }
}

void PdfPagePipeline::CollectOldest(std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[collected_ % slots_.size()];
  page_done_.wait(lock, [&slot] { return slot.Done; });
  lock.unlock();
  if (slot.Error) {
    lock.lock();
    std::rethrow_exception(slot.Error);
  }
  collect_(slot.Page);
  lock.lock();
  ++collected_;
}

void PdfPagePipeline::Submit(const PageDisplay& page) {
  if (inline_worker_) {
    Slot& slot = slots_.front();
    Prepare(slot);
    slot.Page.Page = page;
    inline_worker_->Render(slot.Page);
    collect_(slot.Page);
    return;
  }
  std::unique_lock lock(mutex_);
  // Pages done already go out first, so the file grows while the workers work.
  while (collected_ < submitted_ && slots_[collected_ % slots_.size()].Done) CollectOldest(lock);
  if (submitted_ - collected_ == slots_.size()) CollectOldest(lock);
  Slot& slot = slots_[submitted_ % slots_.size()];
  lock.unlock();
  Prepare(slot);
  slot.Page.Page = page;
  lock.lock();
  ++submitted_;
  work_ready_.notify_one();
}

void PdfPagePipeline::Drain() {
  if (inline_worker_) return;
  std::unique_lock lock(mutex_);
  while (collected_ < submitted_) CollectOldest(lock);
}

}  // namespace nrw::report
