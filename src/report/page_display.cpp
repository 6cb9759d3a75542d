#include "report/page_display.h"

namespace nrw::report {

void PageDisplay::Clear() {
  Number = 0;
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
