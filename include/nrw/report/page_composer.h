// PageComposer: puts the bands the engine lays out on pages, by the template's page layout
// rules, and spools each page as it is finished.
//
// A page begins with the page header in force (SetHeader), takes bands below it while they fit
// above the footer, and ends with the footer the engine lays out for it. When a band does not
// fit, the page ends, but
//   - a heading (keepWithNext, or a band whose "headingWhenEmpty" object shows nothing) never
//     ends it: it goes to the next page with what follows it, and so do the headings above it;
//   - a totals line (keepWithPrevious, or a band whose object starts with a totals prefix) never
//     opens the next page alone: the line before it comes along, with that line's own rules
//     (the line before a totals line that is itself a totals line comes too, and so on), and
//     the headings above them;
//   - a page that goes on under running headings ("continued") begins with them, outermost
//     first, each with its suffix ("- Saídas (continuação)", "Natureza: 5.102 ...
//     (continuação)"), but for those that the heading it begins with ends. Headings nest by
//     rank (the section's "texts" first) and indent: one ends those of its rank and indent or
//     deeper, a totals line those indented further than it but for the outermost rank, and
//     as many of them repeat as leave room for the band the page begins with;
//   - an empty band (a blank separator) never opens a page that goes on from the one before.
// What moves is at most a quarter of a page and never all of it: when a chain of totals lines
// is longer, as much of it comes along as that allows.
//
// EndPage ends the page where the report asks; a new company (BeginCompany) always begins a
// new page, so that each company's pages can also go to a file of their own. The composer
// holds one page at a time. Page numbers are marks until the page is drawn (page_display.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nrw/report/page_display.h"
#include "nrw/report/page_spool.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

// What a laid-out band is by the texts its section's rules look at.
struct NRW_API BandTraits {
  bool HeadingObjectEmpty = false;  // the "headingWhenEmpty" object shows nothing
  std::string TotalsText;           // what the "keepWithPrevious" object shows
  std::optional<float> TotalsLeft;  // where it stands, when it shows something
};

// The pages of one company, in the spool's order.
struct NRW_API CompanyPages {
  std::optional<int> Company;  // none: printed before any company was announced
  int FirstPage = 0;           // 1-based
  int PageCount = 0;
  bool Movement = true;  // false: the company's one "sem movimento" page
};

class NRW_API PageComposer {
 public:
  using FooterLayout = std::function<void(PageDisplay& page)>;

  PageComposer(const TReportTemplate& report_template, PageSpool& spool, FooterLayout footer);

  // The page header of the pages that open from now on: band 0 of `header`, laid out at top 0.
  void SetHeader(const PageDisplay& header);
  void BeginCompany(int company);
  // Band 0 of `band`, laid out at top 0, of the template section `section`.
  void Add(const PageDisplay& band, const TemplateBand& section, const BandTraits& traits = {});
  void EnsurePageOpen();  // a page with its header, even with nothing under it
  void EndPage();
  // A page of its own: the header and a note under it; the page counts as the company's one page
  // without movement when `no_movement` is set.
  void AddNotePage(const PageDisplay& header, const PageDisplay& note, bool no_movement);
  void Finish();  // ends the last page
  // Pages another composer made, appended to the spool after this one's (Finish called before
  // they were): `pages` of them, of these companies (their first pages counted in the other
  // composer's spool).
  void AppendPages(int pages, const std::vector<CompanyPages>& companies);

  int PageCount() const { return pages_; }
  const std::vector<CompanyPages>& Companies() const { return companies_; }

 private:
  // A running heading in force, with the ones outside it: as it repeats, its suffix added.
  struct NRW_API Heading {
    int Rank = 0;  // 0: one of the section's "texts"; 1: any other heading
    float Left = 0;
    PageDisplay Band;
    std::shared_ptr<const Heading> Outer;
  };
  using Headings = std::shared_ptr<const Heading>;

  struct NRW_API BandInfo {
    const TemplateBand* Section = nullptr;
    float Height = 0;
    bool Empty = false;
    bool KeepWithNext = false;
    bool KeepWithPrevious = false;
    bool Running = false;       // a running heading
    bool Continuation = false;  // a running heading repeated by the composer
    int Rank = 1;
    float Left = 0;               // of a running heading
    std::optional<float> EndsAt;  // a totals line: where it stands
    Headings Before;              // the headings in force before it
  };

  BandInfo InfoOf(const PageDisplay& band, const TemplateBand& section,
                  const BandTraits& traits) const;
  bool Fits(float height) const;
  void StartPage(const PageDisplay& header);  // a fresh page under `header`
  void Open(bool continued);
  void Close();
  void Place(const PageDisplay& from, size_t band, const BandInfo& info);
  void PlaceContinuation(const BandInfo& first);
  void Track(const PageDisplay& from, size_t band, const BandInfo& info);
  void ForgetHeadings();
  void Break(const BandInfo& next, bool blank);
  size_t CarryStart(const BandInfo& next) const;
  std::optional<size_t> PreviousNonEmpty(size_t before) const;
  size_t NextNonEmpty(size_t after) const;  // infos_.size() when none
  float HeightFrom(size_t first) const;
  void AddCompanyPage();

  const TReportTemplate& template_;
  PageSpool& spool_;
  FooterLayout footer_;
  PageDisplay header_;
  PageDisplay page_;
  PageDisplay carry_;
  Headings headings_;  // in force after the last band placed, innermost first
  Headings repeat_;    // what the open page repeats before its first band
  PageDisplay blank_;  // an empty band that did not fit, waiting for the next band
  BandInfo blank_info_;
  std::vector<BandInfo> infos_;  // of the body bands of page_, in order
  size_t first_body_ = 0;        // index in page_ of the first band below the header
  double cursor_ = 0;
  bool open_ = false;
  bool broken_ = false;     // the open page was opened by a band that did not fit
  bool continued_ = false;  // the open page goes on under repeat_, not yet repeated
  std::optional<int> company_;
  int pages_ = 0;
  std::vector<CompanyPages> companies_;
};

}  // namespace nrw::report
