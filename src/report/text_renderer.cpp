#include "report/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "report/caption_fit.h"
#include "report/utf8.h"

namespace nrw::report {
namespace {

int Column(double points) {
  return std::max(0, static_cast<int>(std::lround(points / kTextPointsPerColumn)));
}

}  // namespace

void TextRenderer::PlaceRun(const TextRun& run) {
  resolved_.clear();
  AppendResolvedText(run, page_count_, resolved_);
  std::u32string& text = decoded_;
  DecodeUtf8(resolved_, text);
  for (char32_t& c : text) {
    if (c < 0x20) c = U' ';
  }
  const int left = Column(run.Left);
  const int width = Column(run.Width);
  if (run.Align != TextAlign::Right && static_cast<int>(text.size()) > width) {
    // One column a character: the text cannot shrink, only be cut at a word.
    const FittedCaption fitted =
        FitCaption(resolved_, width, run.Font, {}, [](int, char32_t) { return 1.0; });
    text = DecodeUtf8(fitted.Text);
  }
  const int length = static_cast<int>(text.size());
  int start = left;
  if (run.Align == TextAlign::Right) {
    start = std::max(0, left + width - length);
  } else {
    if (run.Align == TextAlign::Center && length < width) start = left + (width - length) / 2;
  }
  const size_t end = static_cast<size_t>(start) + text.size();
  if (line_.size() < end) line_.resize(end, U' ');
  std::copy(text.begin(), text.end(), line_.begin() + start);
}

void TextRenderer::PlaceRule(const RuleLine& rule) {
  const size_t start = static_cast<size_t>(Column(rule.Left));
  const size_t end = static_cast<size_t>(Column(rule.Left + rule.Width));
  if (end <= start) return;
  if (line_.size() < end) line_.resize(end, U' ');
  std::fill(line_.begin() + static_cast<std::ptrdiff_t>(start),
            line_.begin() + static_cast<std::ptrdiff_t>(end), U'-');
}

void TextRenderer::FlushLine() {
  while (!line_.empty() && line_.back() == U' ') line_.pop_back();
  encoded_.clear();
  for (const char32_t c : line_) {
    if (c < 0x80) {
      encoded_.push_back(static_cast<char>(c));
    } else {
      AppendUtf8(encoded_, c);
    }
  }
  encoded_.push_back('\n');
  out_.Write(encoded_);
  line_.clear();
}

void TextRenderer::RenderBand(const PageDisplay& page, const BandDisplay& band) {
  std::vector<Row>& rows = rows_;
  rows.clear();
  for (uint32_t i = 0; i < band.RuleCount; ++i) {
    rows.push_back({page.Rule(band.FirstRule + i).Top, true, band.FirstRule + i});
  }
  for (uint32_t i = 0; i < band.RunCount; ++i) {
    rows.push_back({page.Run(band.FirstRun + i).Top, false, band.FirstRun + i});
  }
  // Texts of one top share a line; a rule at the top of a text line goes above it; texts keep
  // their template order, so a later one overwrites an earlier one where they overlap.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.Top != b.Top) return a.Top < b.Top;
    return a.Rule && !b.Rule;
  });
  if (rows.empty()) {
    FlushLine();
    return;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Rule) {
      PlaceRule(page.Rule(rows[i].Index));
    } else {
      PlaceRun(page.Run(rows[i].Index));
    }
    const bool line_ends = i + 1 == rows.size() || rows[i + 1].Rule != rows[i].Rule ||
                           rows[i].Rule || rows[i + 1].Top != rows[i].Top;
    if (line_ends) FlushLine();
  }
}

void TextRenderer::RenderPage(const PageDisplay& page) {
  if (!first_page_) out_.Write("\f");
  first_page_ = false;
  for (const BandDisplay& band : page.Bands()) RenderBand(page, band);
}

void TextRenderer::End() {
  out_.Flush();
}

}  // namespace nrw::report
