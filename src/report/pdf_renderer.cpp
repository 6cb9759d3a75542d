#include "nrw/report/pdf_renderer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "nrw/report/pdf/deflate.h"
#include "nrw/report/pdf/pdf_document.h"
#include "nrw/rtl/exceptions.h"
#include "report/outline.h"
#include "report/pdf/font_files.h"
#include "report/pdf/pdf_face.h"
#include "report/pdf/pdf_outline.h"
#include "report/pdf_page_content.h"
#include "report/pdf_page_pipeline.h"

namespace nrw::report {
namespace {

// The document's fixed objects; the faces' objects follow, then two a page (its content and
// the page), then the page tree's nodes, then the outline's items and the object streams.
constexpr uint32_t kCatalog = 1;
constexpr uint32_t kPages = 2;
constexpr uint32_t kResources = 3;
constexpr uint32_t kInfo = 4;
constexpr uint32_t kOutlines = 5;
constexpr uint32_t kFirstFace = 6;
// Pages under one node of the page tree: a reader finds a page without reading every one.
constexpr int kPagesPerNode = 64;

// Content streams are most of the file and most of the work: libdeflate's fastest level
// compresses a page's content to about a quarter at a few tens of microseconds, and its
// slower levels save a tenth of the size at two to three times the time.
constexpr int kCompressionLevel = 1;

// "2026-03-15T10:30:00" -> "D:20260315103000".
std::string PdfDate(const std::string& iso) {
  std::string date = "D:";
  for (const char c : iso) {
    if (c >= '0' && c <= '9') date += c;
  }
  return date;
}

// The page's texts the outline may take, for the thread that writes the outline in order.
void KeepHeadings(const PageDisplay& page, PageDisplay& headings) {
  headings.Clear();
  for (const BandDisplay& band : page.Bands()) {
    bool begun = false;
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      const TextRun& run = page.Run(band.FirstRun + i);
      if (run.Outline == 0) continue;
      if (!begun) headings.BeginBand(band.Section, band.Top, band.Height);
      begun = true;
      headings.NewRun() = run;
    }
  }
}

class ContentWorker final : public PipelineWorker {
 public:
  ContentWorker(const TReportTemplate& report_template, const std::vector<PdfFontUse>& fonts,
                int page_count)
      : content_(report_template, fonts), deflater_(kCompressionLevel), page_count_(page_count) {}

  void Render(const PageDisplay& page, PipelinePage& made) override {
    content_.Write(page, page_count_, raw_, made.Used);
    deflater_.Compress(raw_, made.Stream);
    KeepHeadings(page, made.Headings);
  }

 private:
  PdfPageContent content_;
  Deflater deflater_;
  int page_count_;
  std::string raw_;
};

}  // namespace

struct PdfRenderer::Impl {
  Impl(AtomicFile& file, const TReportTemplate& report_template, PdfMetadata&& meta,
       int thread_count)
      : bytes(file),
        tmpl(report_template),
        metadata(std::move(meta)),
        threads(thread_count > 0
                    ? thread_count
                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
        document(bytes, kCompressionLevel),
        headings(report_template.Outline) {
    LoadFaces();
  }

  void LoadFaces();
  uint32_t FirstPage() const {
    return kFirstFace + static_cast<uint32_t>(faces.size()) * PdfFace::kObjectCount;
  }
  uint32_t ContentObject(int index) const { return FirstPage() + 2 * static_cast<uint32_t>(index); }
  int NodeCount() const { return (page_count + kPagesPerNode - 1) / kPagesPerNode; }
  uint32_t NodeObject(int page) const {
    return ContentObject(page_count) + static_cast<uint32_t>(page / kPagesPerNode);
  }
  void WritePageNode(int last_page);
  void Collect(const PipelinePage& made);
  void WritePageTree();
  void WriteClosingObjects();

  AtomicFilePdfOutput bytes;
  const TReportTemplate& tmpl;
  PdfMetadata metadata;
  int threads;
  PdfDocumentWriter document;
  OutlineBuilder headings;
  std::vector<std::unique_ptr<PdfFace>> faces;
  std::vector<PdfFontUse> fonts;     // by template font
  std::vector<UsedCharacters> used;  // by face
  std::unique_ptr<PdfOutlineWriter> outline;
  std::unique_ptr<PdfPagePipeline> pipeline;
  int page_count = 0;
  int pages_written = 0;
  std::string page_body;
};

// One face for each weight the template's fonts use, in the order the fonts first use them.
void PdfRenderer::Impl::LoadFaces() {
  std::vector<bool> weights;  // bold, by face
  for (const FontSpec& spec : tmpl.Fonts) {
    auto it = std::find(weights.begin(), weights.end(), spec.Bold);
    if (it == weights.end()) {
      const auto number = kFirstFace + static_cast<uint32_t>(faces.size()) * PdfFace::kObjectCount;
      faces.push_back(std::make_unique<PdfFace>(
          LoadFontProgram(FindFontFile(tmpl.FontFamily, spec.Bold)), number));
      weights.push_back(spec.Bold);
      it = weights.end() - 1;
    }
    const int face = static_cast<int>(it - weights.begin());
    // Sizes are written in hundredths: texts are measured at the size written.
    const double size = std::round(spec.Size * 100) / 100;
    fonts.push_back(PdfFontUse{faces[static_cast<size_t>(face)].get(), face, size});
  }
  if (faces.empty()) {
    faces.push_back(std::make_unique<PdfFace>(LoadFontProgram(FindFontFile(tmpl.FontFamily, false)),
                                              kFirstFace));
    fonts.push_back(PdfFontUse{faces.front().get(), 0, 8});
  }
  used.resize(faces.size());
}

void PdfRenderer::Impl::Collect(const PipelinePage& made) {
  if (pages_written >= page_count) {
    throw Exception("Erro interno ao gerar o PDF: mais páginas que as anunciadas");
  }
  const int index = pages_written++;
  const uint32_t content = ContentObject(index);
  const uint32_t page_object = content + 1;
  headings.Scan(made.Headings, page_count, [&](const OutlineHeading& heading) {
    outline->Add(heading.Depth, heading.Title, page_object, tmpl.PageHeight - heading.Top);
  });
  document.WriteCompressedStream(content, "", made.Stream);
  page_body = "<</Type/Page/Parent ";
  AppendInteger(page_body, NodeObject(index));
  page_body += " 0 R/Contents ";
  AppendInteger(page_body, content);
  page_body += " 0 R>>";
  document.WriteObject(page_object, page_body);
  for (size_t face = 0; face < used.size(); ++face) used[face].Merge(made.Used[face]);
  if (index % kPagesPerNode == kPagesPerNode - 1 || index == page_count - 1) WritePageNode(index);
}

void PdfRenderer::Impl::WritePageNode(int last_page) {
  const int first = last_page / kPagesPerNode * kPagesPerNode;
  page_body = "<</Type/Pages/Parent 2 0 R/Count ";
  AppendInteger(page_body, last_page - first + 1);
  page_body += "/Kids[";
  for (int i = first; i <= last_page; ++i) {
    if (i != first) page_body += ' ';
    AppendInteger(page_body, ContentObject(i) + 1);
    page_body += " 0 R";
  }
  page_body += "]>>";
  document.WriteObject(NodeObject(first), page_body);
}

void PdfRenderer::Impl::WritePageTree() {
  std::string body = "<</Type/Pages/Count ";
  AppendInteger(body, page_count);
  body += "/MediaBox[0 0 ";
  AppendNumber(body, tmpl.PageWidth);
  body += ' ';
  AppendNumber(body, tmpl.PageHeight);
  body += "]/Resources 3 0 R/Kids[";
  for (int node = 0; node < NodeCount(); ++node) {
    if (node != 0) body += ' ';
    AppendInteger(body, NodeObject(node * kPagesPerNode));
    body += " 0 R";
  }
  body += "]>>";
  document.WriteObject(kPages, body);
}

void PdfRenderer::Impl::WriteClosingObjects() {
  outline->Finish();
  for (size_t face = 0; face < faces.size(); ++face) {
    faces[face]->WriteObjects(used[face], document);
  }
  WritePageTree();
  std::string resources = "<</Font<<";
  for (size_t face = 0; face < faces.size(); ++face) {
    resources += fmt::format("/F{} {} 0 R", face, faces[face]->FontObject());
  }
  resources += ">>/ProcSet[/PDF/Text]>>";
  document.WriteObject(kResources, resources);

  std::string info = "<</Title " + TextString(metadata.Title) + "/Creator(nrw)/Producer(nrw)";
  if (!metadata.CreateDate.empty())
    info += "/CreationDate" + TextString(PdfDate(metadata.CreateDate));
  info += ">>";
  document.WriteObject(kInfo, info);

  std::string catalog = "<</Type/Catalog/Pages 2 0 R/PageLabels<</Nums[0<</S/D>>]>>";
  if (!outline->Empty()) catalog += "/Outlines 5 0 R/PageMode/UseOutlines";
  catalog += ">>";
  document.WriteObject(kCatalog, catalog);
  document.Finish(kCatalog, kInfo);
}

PdfRenderer::PdfRenderer(AtomicFile& out, const TReportTemplate& report_template,
                         PdfMetadata metadata, int threads)
    : impl_(std::make_unique<Impl>(out, report_template, std::move(metadata), threads)) {}

PdfRenderer::~PdfRenderer() = default;

void PdfRenderer::Begin(int page_count) {
  Impl& d = *impl_;
  d.page_count = page_count;
  d.document.SetFirstFreeNumber(d.ContentObject(page_count) + static_cast<uint32_t>(d.NodeCount()));
  d.outline = std::make_unique<PdfOutlineWriter>(d.document, kOutlines);
  d.document.WriteHeader();
  const int threads = std::clamp(page_count, 1, d.threads);
  d.pipeline = std::make_unique<PdfPagePipeline>(
      threads, d.faces.size(),
      [&d, page_count] { return std::make_unique<ContentWorker>(d.tmpl, d.fonts, page_count); },
      [&d](PipelinePage& made) { d.Collect(made); });
}

void PdfRenderer::RenderPage(const PageDisplay& page) {
  impl_->pipeline->Submit(page);
}

void PdfRenderer::RenderRecord(std::string_view record, int page_number) {
  impl_->pipeline->SubmitRecord(record, page_number);
}

void PdfRenderer::End() {
  Impl& d = *impl_;
  d.pipeline->Drain();
  d.pipeline.reset();
  if (d.pages_written != d.page_count) {
    throw Exception(fmt::format("Erro interno ao gerar o PDF: {} páginas de {}", d.pages_written,
                                d.page_count));
  }
  d.WriteClosingObjects();
}

}  // namespace nrw::report
