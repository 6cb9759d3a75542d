// PdfPageContent: the content stream of one laid-out page: its rules as stroked lines, then
// its texts in one text object, each text placed at its box by the face's advances (right-
// aligned texts end at the box's right edge and are never cut; left-aligned and centred texts
// are cut at the glyph that passes the right edge) and shown as 2-byte glyph ids. Numbers are
// rounded to hundredths of a point, and each text is placed relative to the one before, so the
// stream stays short.
//
// One PdfPageContent per thread: it keeps its buffers from page to page.
#pragma once

#include <string>
#include <vector>

#include "report/page_display.h"
#include "report/pdf_face.h"
#include "report/report_template.h"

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
  void WriteRules(const PageDisplay& page, std::string& out);
  void WriteRun(const TextRun& run, float band_top, std::string& out,
                std::vector<UsedCharacters>& used);

  const TReportTemplate& template_;
  std::vector<PdfFontUse> fonts_;
  std::vector<FaceGlyph> glyphs_;
  std::string resolved_;
  int page_count_ = 0;
  int font_ = -1;
  int64_t x_ = 0;  // where the last text began, in hundredths of a point
  int64_t y_ = 0;
};

}  // namespace nrw::report
