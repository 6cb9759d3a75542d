// TextRenderer: the report as plain UTF-8 text. Each band gives its lines (one per distinct
// top of its texts and rules; a band with nothing to show gives one empty line), columns come
// from left positions at 6 points per character, right-aligned texts end at left + width,
// left-aligned and centred texts longer than their width are cut at a word and end with "…"
// (caption_fit.h), rules are drawn with '-'. A right-aligned text (an amount) is never cut: one
// longer than its width takes the blanks on its left, and where there are not enough its box
// is filled with '#', as a spreadsheet shows a number wider than its cell. Trailing blanks are
// dropped; every page after the first begins with a form feed ("\f").
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/atomic_file.h"
#include "nrw/report/page_renderer.h"

namespace nrw::report {

inline constexpr double kTextPointsPerColumn = 6.0;

class TextPageLayout;

// Pages laid out as text before their numbers are known (nrwhost run --jobs: each worker lays
// out its own company's pages, the host numbers them): a page's text as TextRenderer writes it,
// but each band that shows a page number or count is kept as its record (page_spool.h) behind
// the byte kPreparedBand and its length, to be laid out by RenderPrepared. No other byte below
// 0x20 but a line's end is ever in a page's text, so the mark cannot be taken for text.
inline constexpr char kPreparedBand = '\x01';

class TextPagePreparer {
 public:
  TextPagePreparer();
  ~TextPagePreparer();
  TextPagePreparer(const TextPagePreparer&) = delete;
  TextPagePreparer& operator=(const TextPagePreparer&) = delete;

  // Appends the page's prepared text to `out` (no form feed).
  void Prepare(const PageDisplay& page, std::string& out);

 private:
  std::unique_ptr<TextPageLayout> layout_;
  PageDisplay band_;
  std::string record_;
};

class TextRenderer final : public PageRenderer {
 public:
  // `threads` > 1: pages are laid out as text on that many threads, in batches, and written in
  // order (the file is the same as on one).
  explicit TextRenderer(AtomicFile& out, int threads = 1);
  ~TextRenderer() override;
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  void Begin(int page_count) override { page_count_ = page_count; }
  void RenderPage(const PageDisplay& page) override;
  bool TakesRecords() const override { return threads_ > 1; }
  void RenderRecord(std::string_view record, int page_number) override;
  bool TakesPrepared() const override { return true; }
  // The page as TextPagePreparer made it: its text copied, its numbered bands laid out (with
  // `threads` > 1, on the threads, in batches). Exception for a broken text.
  void RenderPrepared(std::string_view prepared, int page_number) override;
  void End() override;

 private:
  // Pages laid out on the threads: records, or prepared texts.
  struct Batch {
    std::vector<std::string> Pages;
    std::vector<int> Numbers;
    std::vector<bool> Prepared;
  };

  void AddToBatch(std::string_view page, int page_number, bool prepared);
  void Submit();
  void WriteOldest();

  AtomicFile& out_;
  const int threads_;
  int page_count_ = 0;
  bool first_page_ = true;
  std::unique_ptr<TextPageLayout> layout_;          // the caller's thread's
  std::string chunk_;                               // text not yet written
  Batch batch_;                                     // records not yet submitted
  PageDisplay prepared_band_;                       // a prepared page's numbered band
  std::deque<std::future<std::string>> in_flight_;  // batches' texts, in page order
};

}  // namespace nrw::report
