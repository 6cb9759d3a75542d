#include "report/outline.h"

#include "report/name_key.h"

namespace nrw::report {

OutlineBuilder::OutlineBuilder(const std::vector<OutlineRule>& rules) : rules_(rules) {
  for (const OutlineRule& rule : rules_) objects_.push_back(FoldName(rule.Object));
}

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool RankBelow(int level, float left, int other_level, float other_left) {
  return level != other_level ? level < other_level : left < other_left;
}

const OutlineRule* OutlineBuilder::RuleFor(const TextRun& run, const std::string& text) const {
  const size_t first = static_cast<size_t>(run.Outline) - 1;
  if (first >= rules_.size()) return nullptr;
  for (size_t i = first; i < rules_.size(); ++i) {
    if (objects_[i] != objects_[first]) continue;
    const OutlineRule& rule = rules_[i];
    if (text.compare(0, rule.Prefix.size(), rule.Prefix) == 0) return &rule;
  }
  return nullptr;
}

void OutlineBuilder::Place(const OutlineRule& rule, float left, std::string title, float top,
                           const std::function<void(const OutlineHeading&)>& open) {
  for (const Open& heading : stack_) {
    if (heading.Level == rule.Level && heading.Left == left && heading.Title == title) return;
  }
  while (!stack_.empty() && !RankBelow(stack_.back().Level, stack_.back().Left, rule.Level, left)) {
    stack_.pop_back();
  }
  open(OutlineHeading{static_cast<int>(stack_.size()), title, top});
  stack_.push_back(Open{rule.Level, left, std::move(title)});
}

void OutlineBuilder::Scan(const PageDisplay& page, int page_count,
                          const std::function<void(const OutlineHeading&)>& open) {
  if (rules_.empty()) return;
  for (const BandDisplay& band : page.Bands()) {
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      const TextRun& run = page.Run(band.FirstRun + i);
      if (run.Outline == 0) continue;
      text_.clear();
      AppendResolvedText(run, page_count, text_);
      std::string title = Trimmed(text_);
      if (title.empty()) continue;
      if (const OutlineRule* rule = RuleFor(run, title)) {
        Place(*rule, run.Left, std::move(title), band.Top, open);
      }
    }
  }
}

}  // namespace nrw::report
