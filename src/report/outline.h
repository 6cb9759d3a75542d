// OutlineBuilder: the bookmarks of a report, found in its laid-out pages by the template's
// "outline" entries (report_template.h). The engine knows nothing of what a report's texts
// mean: the template says which objects' texts are headings and at what level, the plug-in
// prints as it always does, and the engine only marks each text with the outline entry of the
// object that made it. Pages are scanned in order; each heading found is given its depth in
// the outline tree:
//   - a heading's rank is its entry's level, then its text's left position: break lines
//     sharing one object show their depth by their indent, so at one level a text further
//     right nests under the last one further left;
//   - a heading nests under the nearest earlier open heading of a lower rank, and closes the
//     open ones of its rank or higher;
//   - a heading equal to the open one of its rank changes nothing, so a page header's company,
//     repeated on every page, opens one bookmark per company.
// For this report: the selection (page header, "Imposto: ICMS · CFOPs: todos", level 1), the
// company (page header, level 2), movement ("- Entradas", level 3), then the operation, CFOP and
// establishment break lines at level 4, nested by their indent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "nrw/report/page_display.h"
#include "nrw/report/report_template.h"

namespace nrw::report {

struct OutlineHeading {
  int Depth = 0;  // 0: a top bookmark
  std::string Title;
  float Top = 0;  // of its band, from the top of the page
};

// Whether a heading of `level` whose text starts at `left` has the lower rank of the two, that
// is encloses one of `other_level` at `other_left`: a lower level, or at one level a text
// further left. The spreadsheet outputs nest their rows by the same rank (sheet_lines.h).
bool RankBelow(int level, float left, int other_level, float other_left);

class OutlineBuilder {
 public:
  explicit OutlineBuilder(const std::vector<OutlineRule>& rules);

  bool Empty() const { return rules_.empty(); }
  // Calls `open` for each heading of the page that opens a bookmark, in page order.
  void Scan(const PageDisplay& page, int page_count,
            const std::function<void(const OutlineHeading&)>& open);

 private:
  struct Open {
    int Level;
    float Left;
    std::string Title;
  };
  const OutlineRule* RuleFor(const TextRun& run, const std::string& text) const;
  void Place(const OutlineRule& rule, float left, std::string title, float top,
             const std::function<void(const OutlineHeading&)>& open);

  const std::vector<OutlineRule>& rules_;
  std::vector<std::string> objects_;  // the rules' object names, folded
  std::vector<Open> stack_;           // the open headings, outermost first
  std::string text_;
};

}  // namespace nrw::report
