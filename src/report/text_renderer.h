// TextRenderer: the report as plain UTF-8 text. Each band gives its lines (one per distinct
// top of its texts and rules; a band with nothing to show gives one empty line), columns come
// from left positions at 6 points per character, right-aligned texts end at left + width,
// left-aligned and centred texts longer than their width are cut at a word and end with "…"
// (caption_fit.h), rules are drawn with '-'. Trailing blanks are dropped; every page after the
// first begins with a form feed ("\f").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/atomic_file.h"
#include "report/page_renderer.h"

namespace nrw::report {

inline constexpr double kTextPointsPerColumn = 6.0;

class TextRenderer final : public PageRenderer {
 public:
  explicit TextRenderer(AtomicFile& out) : out_(out) {}

  void Begin(int page_count) override { page_count_ = page_count; }
  void RenderPage(const PageDisplay& page) override;
  void End() override;

 private:
  void RenderBand(const PageDisplay& page, const BandDisplay& band);
  void PlaceRun(const TextRun& run);
  void PlaceRule(const RuleLine& rule);
  void FlushLine();

  struct Row {
    float Top;
    bool Rule;
    uint32_t Index;
  };

  AtomicFile& out_;
  int page_count_ = 0;
  bool first_page_ = true;
  std::u32string line_;
  std::string encoded_;
  std::string resolved_;
  std::u32string decoded_;
  std::vector<Row> rows_;  // a band's texts and rules, in line order
};

}  // namespace nrw::report
