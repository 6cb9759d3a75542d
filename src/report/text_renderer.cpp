#include "report/text_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "nrw/report/page_spool.h"
#include "nrw/rtl/exceptions.h"
#include "report/caption_fit.h"
#include "rtl/utf8.h"

namespace nrw::report {
namespace {

int Column(double points) {
  return std::max(0, static_cast<int>(std::lround(points / kTextPointsPerColumn)));
}

// Pages a batch; written once a few batches are made ahead.
constexpr size_t kBatchPages = 32;
// Text kept before it is written.
constexpr size_t kChunkBytes = 256 * 1024;

}  // namespace

// Lays pages out as text; one a thread.
class TextPageLayout {
 public:
  explicit TextPageLayout(int page_count) : page_count_(page_count) {}
  // Appends the page's lines to `out`.
  void Append(const PageDisplay& page, std::string& out) {
    out_ = &out;
    for (const BandDisplay& band : page.Bands()) RenderBand(page, band);
  }
  // The lines of one band of the page: a band's lines depend on that band alone.
  void AppendBand(const PageDisplay& page, const BandDisplay& band, std::string& out) {
    out_ = &out;
    RenderBand(page, band);
  }

 private:
  struct Row {
    float Top;
    bool Rule;
    uint32_t Index;
  };

  void RenderBand(const PageDisplay& page, const BandDisplay& band);
  void PlaceRun(const TextRun& run);
  void PlaceRule(const RuleLine& rule);
  bool Blank(size_t from, size_t to) const;  // of the line so far
  void FlushLine();

  int page_count_;
  std::string* out_ = nullptr;
  std::u32string line_;
  std::string encoded_;
  std::string resolved_;
  std::u32string decoded_;
  std::vector<Row> rows_;  // a band's texts and rules, in line order
};

void TextPageLayout::PlaceRun(const TextRun& run) {
  resolved_.clear();
  AppendResolvedText(run, page_count_, resolved_);
  // A tab or line break is a blank of its line, also where the fit looks for a word's end. In
  // UTF-8 such a character is one byte of its own.
  for (char& c : resolved_) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  std::u32string& text = decoded_;
  unicode::DecodeUtf8(resolved_, text);
  const int left = Column(run.Left);
  const int width = Column(run.Width);
  if (run.Align != TextAlign::Right && static_cast<int>(text.size()) > width) {
    // One column a character: the text cannot shrink, only be cut at a word.
    const FittedCaption fitted = FitCaptionKeepingEnd(resolved_, run.KeptEnd, width, run.Font, {},
                                                      [](int, char32_t) { return 1.0; });
    unicode::DecodeUtf8(fitted.Text, text);
  }
  int length = static_cast<int>(text.size());
  int start = left;
  if (run.Align == TextAlign::Right) {
    start = std::max(0, left + width - length);
    if (length > width && !Blank(static_cast<size_t>(start), static_cast<size_t>(left))) {
      // Longer than its box and the blanks on its left: never cut, never mixed with the text
      // there. The box says so, as a spreadsheet's cell does.
      text.assign(static_cast<size_t>(width), U'#');
      length = width;
      start = left;
    }
  } else {
    if (run.Align == TextAlign::Center && length < width) start = left + (width - length) / 2;
  }
  const size_t end = static_cast<size_t>(start) + text.size();
  if (line_.size() < end) line_.resize(end, U' ');
  std::copy(text.begin(), text.end(), line_.begin() + start);
}

bool TextPageLayout::Blank(size_t from, size_t to) const {
  for (size_t i = from; i < to && i < line_.size(); ++i) {
    if (line_[i] != U' ') return false;
  }
  return true;
}

void TextPageLayout::PlaceRule(const RuleLine& rule) {
  const size_t start = static_cast<size_t>(Column(rule.Left));
  const size_t end = static_cast<size_t>(Column(rule.Left + rule.Width));
  if (end <= start) return;
  if (line_.size() < end) line_.resize(end, U' ');
  std::fill(line_.begin() + static_cast<std::ptrdiff_t>(start),
            line_.begin() + static_cast<std::ptrdiff_t>(end), U'-');
}

void TextPageLayout::FlushLine() {
  size_t size = line_.size();
  while (size > 0 && line_[size - 1] == U' ') --size;
  // Most lines are ASCII: asked in one pass and then narrowed in another, both of which the
  // compiler makes vector loops; a line with another character is encoded one by one.
  char32_t any = 0;
  for (size_t i = 0; i < size; ++i) any |= line_[i];
  if (any < 0x80) {
    const size_t at = out_->size();
    out_->resize(at + size + 1);
    char* out = out_->data() + at;
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>(line_[i]);
    out[size] = '\n';
  } else {
    encoded_.clear();
    for (size_t i = 0; i < size; ++i) unicode::AppendUtf8(encoded_, line_[i]);
    encoded_.push_back('\n');
    out_->append(encoded_);
  }
  line_.clear();
}

void TextPageLayout::RenderBand(const PageDisplay& page, const BandDisplay& band) {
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

namespace {

bool ShowsPageNumbers(const PageDisplay& page, const BandDisplay& band) {
  for (uint32_t i = 0; i < band.RunCount; ++i) {
    if (page.Run(band.FirstRun + i).HasPageCount) return true;
  }
  return false;
}

}  // namespace

// The page count of the layout is never read: the bands whose texts hold it are kept apart.
TextPagePreparer::TextPagePreparer() : layout_(std::make_unique<TextPageLayout>(0)) {}

TextPagePreparer::~TextPagePreparer() = default;

void TextPagePreparer::Prepare(const PageDisplay& page, std::string& out) {
  for (size_t b = 0; b < page.Bands().size(); ++b) {
    const BandDisplay& band = page.Bands()[b];
    if (!ShowsPageNumbers(page, band)) {
      layout_->AppendBand(page, band, out);
      continue;
    }
    band_.Clear();
    band_.AppendBand(page, b, band.Top);
    EncodePage(band_, record_);
    const auto length = static_cast<uint32_t>(record_.size());
    out += kPreparedBand;
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out += record_;
  }
}

TextRenderer::TextRenderer(AtomicFile& out, int threads)
    : out_(out), threads_(std::max(threads, 1)) {}

// Batches still being laid out are waited for by their futures.
TextRenderer::~TextRenderer() = default;

void TextRenderer::RenderPage(const PageDisplay& page) {
  if (!first_page_) chunk_ += '\f';
  first_page_ = false;
  if (!layout_) layout_ = std::make_unique<TextPageLayout>(page_count_);
  layout_->Append(page, chunk_);
  if (chunk_.size() >= kChunkBytes) {
    out_.Write(chunk_);
    chunk_.clear();
  }
}

namespace {

// Appends a prepared page (TextPagePreparer) to `out`: its text copied, its numbered bands laid
// out on `layout` with `band` for their decoding.
void AppendPrepared(std::string_view prepared, int page_number, TextPageLayout& layout,
                    PageDisplay& band, std::string& out) {
  size_t at = 0;
  while (at < prepared.size()) {
    const size_t mark = prepared.find(kPreparedBand, at);
    if (mark == std::string_view::npos) {
      out.append(prepared.substr(at));
      break;
    }
    out.append(prepared.substr(at, mark - at));
    uint32_t length = 0;
    if (prepared.size() - mark - 1 < sizeof length) {
      throw Exception("O texto preparado de uma página está corrompido.");
    }
    std::memcpy(&length, prepared.data() + mark + 1, sizeof length);
    const size_t record = mark + 1 + sizeof length;
    if (prepared.size() - record < length) {
      throw Exception("O texto preparado de uma página está corrompido.");
    }
    DecodePage(prepared.substr(record, length), band);
    ResolvePageNumber(band, page_number);
    layout.Append(band, out);
    at = record + length;
  }
}

}  // namespace

void TextRenderer::RenderPrepared(std::string_view prepared, int page_number) {
  if (threads_ > 1) {
    // Copied and numbered on the threads, as records are.
    AddToBatch(prepared, page_number, true);
    return;
  }
  if (!first_page_) chunk_ += '\f';
  first_page_ = false;
  if (!layout_) layout_ = std::make_unique<TextPageLayout>(page_count_);
  AppendPrepared(prepared, page_number, *layout_, prepared_band_, chunk_);
  if (chunk_.size() >= kChunkBytes) {
    out_.Write(chunk_);
    chunk_.clear();
  }
}

void TextRenderer::RenderRecord(std::string_view record, int page_number) {
  AddToBatch(record, page_number, false);
}

void TextRenderer::AddToBatch(std::string_view page, int page_number, bool prepared) {
  // Pages laid out on the caller's thread are written first: the batches are written after them.
  if (!chunk_.empty()) {
    out_.Write(chunk_);
    chunk_.clear();
  }
  batch_.Pages.emplace_back(page);
  batch_.Numbers.push_back(page_number);
  batch_.Prepared.push_back(prepared);
  if (batch_.Pages.size() >= kBatchPages) Submit();
}

void TextRenderer::Submit() {
  if (batch_.Pages.empty()) return;
  const bool first = first_page_;
  first_page_ = false;
  in_flight_.push_back(
      std::async(std::launch::async, [batch = std::move(batch_), first, count = page_count_] {
        TextPageLayout text(count);
        PageDisplay page;
        std::string out;
        for (size_t i = 0; i < batch.Pages.size(); ++i) {
          if (!first || i > 0) out += '\f';
          if (batch.Prepared[i]) {
            AppendPrepared(batch.Pages[i], batch.Numbers[i], text, page, out);
            continue;
          }
          DecodePage(batch.Pages[i], page);
          ResolvePageNumber(page, batch.Numbers[i]);
          text.Append(page, out);
        }
        return out;
      }));
  batch_ = Batch();
  if (in_flight_.size() >= static_cast<size_t>(2 * threads_)) WriteOldest();
}

void TextRenderer::WriteOldest() {
  std::future<std::string> oldest = std::move(in_flight_.front());
  in_flight_.pop_front();
  out_.Write(oldest.get());
}

void TextRenderer::End() {
  Submit();
  while (!in_flight_.empty()) WriteOldest();
  if (!chunk_.empty()) out_.Write(chunk_);
  chunk_.clear();
  out_.Flush();
}

}  // namespace nrw::report
