// PageDisplay: the display list of one laid-out page, what every renderer draws. It is small
// (a few hundred text runs) and reused page after page: Clear keeps its buffers, the runs'
// texts included, so laying out a page allocates nothing once the first pages are done.
//
// Coordinates are points. A band's top is measured from the top of the page; a run's or a
// rule's left from the page's left margin and its top from the top of its band. A run knows
// its box (left, width) and alignment; each renderer measures the text with its own metrics.
// The page count is unknown while pages are laid out, so a run may carry kPageCountMark in
// place of it, resolved when the page is drawn; the page number is not known either (the page
// layout rules move lines between pages, and a file per company numbers its pages anew), so a
// run carries kPageNumberMark for it, replaced by ResolvePageNumber before the page is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/report_template.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

// Stand for the page count and the page number in a run's text (private-use characters, U+E000
// and U+E001).
inline constexpr std::string_view kPageCountMark = "\xEE\x80\x80";
inline constexpr std::string_view kPageNumberMark = "\xEE\x80\x81";

struct NRW_API TextRun {
  float Left = 0;
  float Top = 0;
  float Width = 0;
  TextAlign Align = TextAlign::Left;
  uint8_t Font = 0;
  // 0: the font only; n: also the smaller fonts of TReportTemplate::FitChains[n - 1]
  uint8_t Fit = 0;
  bool HasPageCount = false;  // the text holds a page mark: kPageCountMark or kPageNumberMark
  uint8_t Outline = 0;        // TemplateObject::Outline of the object that made it
  uint32_t Object = 0;        // 1 + that object's index in its band; 0: a note of the engine's
  // The last bytes of Text that a fit keeps when it cuts the text ("… (continuação)").
  uint8_t KeptEnd = 0;
  bool Repeated = false;  // a heading repeated where a page goes on under it
  std::string Text;
};

struct NRW_API RuleLine {
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Thickness = 0.5f;
};

struct NRW_API BandDisplay {
  int Section = 0;  // 0 for the footer or a note of the engine's own
  float Top = 0;
  float Height = 0;
  uint32_t FirstRun = 0;
  uint32_t RunCount = 0;
  uint32_t FirstRule = 0;
  uint32_t RuleCount = 0;
};

class NRW_API PageDisplay {
 public:
  void Clear();
  bool Empty() const { return bands_.empty(); }

  void BeginBand(int section, float top, float height);
  // A new run of the band begun last, with an empty text, to be filled in place.
  TextRun& NewRun() {
    if (run_count_ == runs_.size()) runs_.emplace_back();
    TextRun& run = runs_[run_count_++];
    run.Text.clear();
    run.Fit = 0;
    run.HasPageCount = false;
    run.Outline = 0;
    run.Object = 0;
    run.KeptEnd = 0;
    run.Repeated = false;
    ++bands_.back().RunCount;
    return run;
  }
  void DropRun();  // takes back the run NewRun gave last
  void AddRule(const RuleLine& rule);
  // A copy of band `band` of `from` (runs and rules) as a new band whose top is `top`.
  void AppendBand(const PageDisplay& from, size_t band, float top);
  // Keeps the first `count` bands, with their runs and rules.
  void TruncateBands(size_t count);

  const std::vector<BandDisplay>& Bands() const { return bands_; }
  size_t RunCount() const { return run_count_; }
  const TextRun& Run(size_t index) const { return runs_[index]; }
  TextRun& MutableRun(size_t index) { return runs_[index]; }
  size_t RuleCount() const { return rules_.size(); }
  const RuleLine& Rule(size_t index) const { return rules_[index]; }

 private:
  std::vector<BandDisplay> bands_;
  std::vector<TextRun> runs_;  // the first run_count_ are in use
  size_t run_count_ = 0;
  std::vector<RuleLine> rules_;
};

// Appends the run's text with the page count in place of its mark.
NRW_API void AppendResolvedText(const TextRun& run, int page_count, std::string& out);
// Writes the page number in place of its mark in every run of the page.
NRW_API void ResolvePageNumber(PageDisplay& page, int number);

}  // namespace nrw::report
