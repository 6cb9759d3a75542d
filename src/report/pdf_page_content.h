// PdfPageContent: the content stream of one laid-out page: its rules as stroked lines, then
// its texts in one text object, each text placed at its box by the face's advances (right-
// aligned texts end at the box's right edge and are never cut; left-aligned and centred texts
// that do not fit shrink to the smaller fonts their section allows and are then cut at a word,
// caption_fit.h) and shown as 2-byte glyph ids.
//
// The stream is kept short, for it is most of the file: consecutive texts on one baseline in
// one font are shown by one TJ array, the gap between two texts given in thousandths of the
// font size; a line is placed relative to the one before, in hundredths of a point. Positions
// are rounded where they are written, and each one is measured from the exact place of the
// text, so rounding never accumulates.
//
// One PdfPageContent per thread: it keeps its buffers from page to page.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "nrw/report/page_display.h"
#include "nrw/report/report_template.h"
#include "report/caption_fit.h"
#include "report/pdf/pdf_face.h"

namespace nrw::report {

// A template font as drawn: its face, the face's resource name and its size.
struct PdfFontUse {
  const PdfFace* Face = nullptr;
  int FaceIndex = 0;  // the resource is /F<FaceIndex>, its characters go to used[FaceIndex]
  double Size = 8;
};

class PdfPageContent {
 public:
  PdfPageContent(const TReportTemplate& report_template, std::vector<PdfFontUse> fonts)
      : template_(report_template), fonts_(std::move(fonts)) {}

  // Replaces `out` with the page's content and adds its characters to `used`, one per face.
  void Write(const PageDisplay& page, int page_count, std::string& out,
             std::vector<UsedCharacters>& used);

 private:
  void WriteRules(const PageDisplay& page);
  void WriteRun(const TextRun& run, float band_top, std::vector<UsedCharacters>& used);
  int64_t GlyphsOf(std::string_view text, const PdfFace& face);
  void EndLine();
  void Reserve(size_t bytes);
  void Put(std::string_view bytes);

  const TReportTemplate& template_;
  std::vector<PdfFontUse> fonts_;
  std::vector<const FaceGlyph*> glyphs_;
  std::deque<FaceGlyph> others_;  // the page's glyphs of uncommon characters
  std::string resolved_;
  FittedCaption fitted_;
  std::string rules_;
  std::string buffer_;  // the stream being written: its first size_ bytes
  size_t size_ = 0;
  int page_count_ = 0;
  int font_ = -1;         // the template font set last
  bool in_line_ = false;  // a TJ array is open
  int64_t line_x_ = 0;    // where the open line began, in hundredths of a point
  int64_t line_y_ = 0;
  double pen_ = 0;  // where the open line's text ends, in thousandths of the font size
};

}  // namespace nrw::report
