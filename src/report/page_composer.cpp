#include "nrw/report/page_composer.h"

#include <algorithm>

namespace nrw::report {
namespace {

// Bands are placed in float points; a band that ends within this of the limit still fits.
constexpr double kFitSlack = 0.01;
// The most of a page's body that may move to the next page with a band that does not fit.
constexpr double kMaxCarriedShare = 0.25;

bool IsEmpty(const PageDisplay& page, size_t band) {
  const BandDisplay& display = page.Bands()[band];
  return display.RunCount == 0 && display.RuleCount == 0;
}

// Running headings at one indent: left positions within this are the same.
constexpr float kSameLeft = 0.5f;

// The band opens a part of the report: its text is one of the section's "texts".
bool OpensAPart(const PageDisplay& page, size_t band, const BandPaging& paging) {
  const BandDisplay& display = page.Bands()[band];
  for (uint32_t i = 0; i < display.RunCount; ++i) {
    const std::string& text = page.Run(display.FirstRun + i).Text;
    if (std::find(paging.Continued.begin(), paging.Continued.end(), text) !=
        paging.Continued.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

PageComposer::PageComposer(const TReportTemplate& report_template, PageSpool& spool,
                           FooterLayout footer)
    : template_(report_template), spool_(spool), footer_(std::move(footer)) {}

void PageComposer::SetHeader(const PageDisplay& header) {
  header_.Clear();
  if (!header.Empty()) header_.AppendBand(header, 0, 0);
}

void PageComposer::BeginCompany(int company) {
  blank_.Clear();
  if (open_ && company_ != company) Close();
  company_ = company;
  ForgetHeadings();
}

void PageComposer::ForgetHeadings() {
  headings_.reset();
  repeat_.reset();
  continued_ = false;
}

PageComposer::BandInfo PageComposer::InfoOf(const PageDisplay& band, const TemplateBand& section,
                                            const BandTraits& traits) const {
  const BandPaging& paging = section.Paging;
  const bool heading = !paging.HeadingWhenEmpty.empty() && traits.HeadingObjectEmpty;
  const bool totals = paging.TotalsText(traits.TotalsText);
  BandInfo info;
  info.Section = &section;
  info.Height = band.Bands()[0].Height;
  info.Empty = IsEmpty(band, 0);
  info.KeepWithNext = !info.Empty && (paging.KeepWithNext || heading);
  info.KeepWithPrevious = !info.Empty && !heading && totals;
  const BandDisplay& display = band.Bands()[0];
  info.Running = info.KeepWithNext && !paging.ContinuedSuffix.empty() && display.RunCount > 0;
  if (info.Running) {
    info.Rank = OpensAPart(band, 0, paging) ? 0 : 1;
    info.Left = band.Run(display.FirstRun).Left;
  }
  if (info.KeepWithPrevious && traits.TotalsLeft) info.EndsAt = traits.TotalsLeft;
  return info;
}

bool PageComposer::Fits(float height) const {
  return cursor_ + height <= template_.BodyBottom() + kFitSlack;
}

void PageComposer::Add(const PageDisplay& band, const TemplateBand& section,
                       const BandTraits& traits) {
  const BandInfo info = InfoOf(band, section, traits);
  if (!open_) Open(false);
  if (info.Empty && !Fits(info.Height)) {
    // A blank that does not fit is kept until the next band says where the page ends: it goes
    // with that band, or nowhere.
    blank_.Clear();
    blank_.AppendBand(band, 0, 0);
    blank_info_ = info;
    return;
  }
  const bool blank = !blank_.Empty();
  if (blank && Fits(blank_info_.Height + info.Height)) {
    Place(blank_, 0, blank_info_);
  } else if (blank || !Fits(info.Height)) {
    Break(info, blank);
  }
  blank_.Clear();
  Place(band, 0, info);
}

void PageComposer::EnsurePageOpen() {
  if (!open_) Open(false);
}

void PageComposer::EndPage() {
  blank_.Clear();
  if (open_) Close();
  ForgetHeadings();
}

void PageComposer::AddNotePage(const PageDisplay& header, const PageDisplay& note,
                               bool no_movement) {
  blank_.Clear();
  if (open_) Close();
  StartPage(header);
  page_.AppendBand(note, 0, static_cast<float>(cursor_));
  if (no_movement) companies_.back().Movement = false;
  Close();
  ForgetHeadings();
}

void PageComposer::Finish() {
  blank_.Clear();
  if (open_) Close();
}

void PageComposer::AppendPages(int pages, const std::vector<CompanyPages>& companies) {
  blank_.Clear();
  for (CompanyPages company : companies) {
    company.FirstPage += pages_;
    companies_.push_back(company);
  }
  pages_ += pages;
  company_.reset();
  ForgetHeadings();
}

void PageComposer::AddCompanyPage() {
  if (companies_.empty() || companies_.back().Company != company_) {
    companies_.push_back({company_, pages_ + 1, 0, true});
  }
  ++companies_.back().PageCount;
}

void PageComposer::StartPage(const PageDisplay& header) {
  page_.Clear();
  cursor_ = template_.BodyTop();
  if (!header.Empty()) {
    page_.AppendBand(header, 0, static_cast<float>(cursor_));
    cursor_ += header.Bands()[0].Height;
  }
  first_body_ = page_.Bands().size();
  infos_.clear();
  open_ = true;
  AddCompanyPage();
}

void PageComposer::Open(bool continued) {
  StartPage(header_);
  broken_ = continued;
  continued_ = continued && repeat_ != nullptr;
}

void PageComposer::Close() {
  if (footer_) footer_(page_);
  spool_.Write(page_);
  ++pages_;
  page_.Clear();
  infos_.clear();
  open_ = false;
}

void PageComposer::Place(const PageDisplay& from, size_t band, const BandInfo& info) {
  // The plug-in prints a blank separator only where its page is not fresh; a page of the
  // composer's own may be.
  if (infos_.empty() && broken_ && info.Empty) return;
  if (infos_.empty() && continued_ && !info.Empty) PlaceContinuation(info);
  page_.AppendBand(from, band, static_cast<float>(cursor_));
  cursor_ += info.Height;
  infos_.push_back(info);
  infos_.back().Before = headings_;
  Track(from, band, info);
}

// The headings the page goes on under, outermost first, but for those `first` ends; as many
// as leave room for it.
void PageComposer::PlaceContinuation(const BandInfo& first) {
  continued_ = false;
  std::vector<const Heading*> chain;
  for (const Heading* heading = repeat_.get(); heading != nullptr; heading = heading->Outer.get()) {
    const bool ended =
        first.Running && (heading->Rank > first.Rank ||
                          (heading->Rank == first.Rank && heading->Left >= first.Left - kSameLeft));
    if (!ended) chain.push_back(heading);
  }
  std::reverse(chain.begin(), chain.end());
  float height = 0;
  size_t count = 0;
  while (count < chain.size() &&
         Fits(height + chain[count]->Band.Bands()[0].Height + first.Height)) {
    height += chain[count++]->Band.Bands()[0].Height;
  }
  for (size_t i = 0; i < count; ++i) {
    const PageDisplay& repeated = chain[i]->Band;
    BandInfo info;
    info.Height = repeated.Bands()[0].Height;
    info.Continuation = true;
    info.Before = headings_;
    page_.AppendBand(repeated, 0, static_cast<float>(cursor_));
    cursor_ += info.Height;
    infos_.push_back(std::move(info));
  }
}

// A running heading ends those of its rank and indent or inside them, and runs on from here; a
// totals line ends the headings indented further than it, but those that open a part.
void PageComposer::Track(const PageDisplay& from, size_t band, const BandInfo& info) {
  if (info.Running) {
    const auto ended = [&info](const Heading& heading) {
      return heading.Rank > info.Rank ||
             (heading.Rank == info.Rank && heading.Left >= info.Left - kSameLeft);
    };
    while (headings_ && ended(*headings_)) headings_ = headings_->Outer;
    auto heading = std::make_shared<Heading>();
    heading->Rank = info.Rank;
    heading->Left = info.Left;
    heading->Outer = headings_;
    PageDisplay& repeated = heading->Band;
    repeated.AppendBand(from, band, 0);
    const std::string& suffix = info.Section->Paging.ContinuedSuffix;
    TextRun& text = repeated.MutableRun(0);
    text.Text += suffix;
    text.KeptEnd = static_cast<uint8_t>(std::min<size_t>(suffix.size(), 255));
    // The repeated heading opens no part of the report: no bookmark, no row of a sheet.
    for (size_t i = 0; i < repeated.RunCount(); ++i) {
      repeated.MutableRun(i).Outline = 0;
      repeated.MutableRun(i).Repeated = true;
    }
    headings_ = std::move(heading);
  } else if (info.EndsAt) {
    while (headings_ && headings_->Rank > 0 && headings_->Left > *info.EndsAt + kSameLeft) {
      headings_ = headings_->Outer;
    }
  }
}

std::optional<size_t> PageComposer::PreviousNonEmpty(size_t before) const {
  for (size_t i = before; i > 0; --i) {
    if (!infos_[i - 1].Empty) return i - 1;
  }
  return std::nullopt;
}

size_t PageComposer::NextNonEmpty(size_t after) const {
  for (size_t i = after + 1; i < infos_.size(); ++i) {
    if (!infos_[i].Empty) return i;
  }
  return infos_.size();
}

float PageComposer::HeightFrom(size_t first) const {
  float height = 0;
  for (size_t i = first; i < infos_.size(); ++i) height += infos_[i].Height;
  return height;
}

// The first body band that goes to the next page with `next` when all it keeps with goes:
// the chain of totals lines before it down to the line they close, and the headings above.
size_t PageComposer::CarryStart(const BandInfo& next) const {
  size_t start = infos_.size();
  if (next.KeepWithPrevious) {
    std::optional<size_t> previous = PreviousNonEmpty(start);
    if (!previous) return infos_.size();
    start = *previous;
    while (infos_[start].KeepWithPrevious) {
      previous = PreviousNonEmpty(start);
      if (!previous) break;
      start = *previous;
    }
  }
  for (std::optional<size_t> previous = PreviousNonEmpty(start);
       previous && infos_[*previous].KeepWithNext; previous = PreviousNonEmpty(start)) {
    start = *previous;
  }
  return start;
}

void PageComposer::Break(const BandInfo& next, bool blank) {
  const double body = template_.BodyBottom() - template_.BodyTop() -
                      (header_.Empty() ? 0.0 : header_.Bands()[0].Height);
  const double limit = body * kMaxCarriedShare;
  // Never the whole page, and never more than the limit.
  const auto movable = [&](size_t first) {
    return PreviousNonEmpty(first).has_value() && HeightFrom(first) + next.Height <= limit;
  };
  size_t start = infos_.size();
  if (const size_t whole = CarryStart(next); movable(whole)) {
    start = whole;
  } else if (next.KeepWithPrevious) {
    // As much of the chain as the limit allows: the page then opens with a line of the group.
    for (std::optional<size_t> previous = PreviousNonEmpty(start); previous && movable(*previous);
         previous = PreviousNonEmpty(start)) {
      start = *previous;
      if (!infos_[start].KeepWithPrevious) break;
    }
    // A heading just above what moves goes too; one that cannot keeps the bands after it.
    const auto heading_above = [this](size_t first) {
      const std::optional<size_t> previous = PreviousNonEmpty(first);
      return previous && infos_[*previous].KeepWithNext;
    };
    while (start < infos_.size() && heading_above(start) && movable(*PreviousNonEmpty(start))) {
      start = *PreviousNonEmpty(start);
    }
    while (start < infos_.size() && heading_above(start)) start = NextNonEmpty(start);
  }
  // The headings a page repeats are the composer's, not lines that move: the next page
  // repeats its own.
  std::vector<BandInfo> carried;
  carry_.Clear();
  for (size_t i = start; i < infos_.size(); ++i) {
    if (infos_[i].Continuation) continue;
    carried.push_back(infos_[i]);
    carry_.AppendBand(page_, first_body_ + i, 0);
  }
  page_.TruncateBands(first_body_ + start);
  infos_.resize(start);
  if (!carried.empty()) headings_ = carried.front().Before;
  repeat_ = headings_;
  Close();
  Open(true);
  for (size_t i = 0; i < carried.size(); ++i) Place(carry_, i, carried[i]);
  if (blank && !carried.empty()) Place(blank_, 0, blank_info_);
}

}  // namespace nrw::report
