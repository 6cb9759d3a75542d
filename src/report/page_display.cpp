#include "nrw/report/page_display.h"

namespace nrw::report {

void PageDisplay::Clear() {
  bands_.clear();
  run_count_ = 0;
  rules_.clear();
}

void PageDisplay::BeginBand(int section, float top, float height) {
  BandDisplay band;
  band.Section = section;
  band.Top = top;
  band.Height = height;
  band.FirstRun = static_cast<uint32_t>(run_count_);
  band.FirstRule = static_cast<uint32_t>(rules_.size());
  bands_.push_back(band);
}

void PageDisplay::DropRun() {
  --run_count_;
  --bands_.back().RunCount;
}

void PageDisplay::AddRule(const RuleLine& rule) {
  rules_.push_back(rule);
  ++bands_.back().RuleCount;
}

void PageDisplay::AppendBand(const PageDisplay& from, size_t band, float top) {
  const BandDisplay& source = from.bands_[band];
  BeginBand(source.Section, top, source.Height);
  for (uint32_t i = 0; i < source.RunCount; ++i) {
    const TextRun& run = from.Run(source.FirstRun + i);
    NewRun() = run;  // the text's copy reuses the run's buffer
  }
  for (uint32_t i = 0; i < source.RuleCount; ++i) AddRule(from.Rule(source.FirstRule + i));
}

void PageDisplay::TruncateBands(size_t count) {
  if (count >= bands_.size()) return;
  run_count_ = bands_[count].FirstRun;
  rules_.resize(bands_[count].FirstRule);
  bands_.resize(count);
}

void ResolvePageNumber(PageDisplay& page, int number) {
  const std::string text = std::to_string(number);
  for (size_t i = 0; i < page.RunCount(); ++i) {
    TextRun& run = page.MutableRun(i);
    if (!run.HasPageCount) continue;
    for (size_t at = run.Text.find(kPageNumberMark); at != std::string::npos;
         at = run.Text.find(kPageNumberMark, at + text.size())) {
      run.Text.replace(at, kPageNumberMark.size(), text);
    }
  }
}

void AppendResolvedText(const TextRun& run, int page_count, std::string& out) {
  if (!run.HasPageCount) {
    out += run.Text;
    return;
  }
  const std::string count = std::to_string(page_count);
  size_t from = 0;
  for (size_t at = run.Text.find(kPageCountMark); at != std::string::npos;
       at = run.Text.find(kPageCountMark, from)) {
    out.append(run.Text, from, at - from);
    out += count;
    from = at + kPageCountMark.size();
  }
  out.append(run.Text, from, std::string::npos);
}

}  // namespace nrw::report
