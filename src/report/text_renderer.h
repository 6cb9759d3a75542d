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

#include "report/atomic_file.h"
#include "report/page_renderer.h"

namespace nrw::report {

inline constexpr double kTextPointsPerColumn = 6.0;

class TextPageLayout;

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
  void End() override;

 private:
  struct Batch {
    std::vector<std::string> Records;
    std::vector<int> Numbers;
  };

  void Submit();
  void WriteOldest();

  AtomicFile& out_;
  const int threads_;
  int page_count_ = 0;
  bool first_page_ = true;
  std::unique_ptr<TextPageLayout> layout_;  // the caller's thread's
  std::string chunk_;                       // text not yet written
  Batch batch_;                             // records not yet submitted
  bool submitted_ = false;
  std::deque<std::future<std::string>> in_flight_;  // batches' texts, in page order
};

}  // namespace nrw::report
