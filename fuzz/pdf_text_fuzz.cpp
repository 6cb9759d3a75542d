// The PDF writer with any bytes as the texts of a page (invalid UTF-8, control characters,
// parentheses and backslashes, characters the font lacks, the page-count mark) in any box and
// alignment, some of them bookmarks and the document's title: the writer never fails on a
// text, and the file it writes passes the structural check (pdf_structure.h).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "nrw/report/atomic_file.h"
#include "nrw/report/page_display.h"
#include "nrw/report/page_spool.h"
#include "nrw/report/pdf_renderer.h"
#include "nrw/report/report_template.h"
#include "pdf_structure.h"

namespace nrw::fuzz {
namespace {

// Two faces (regular and bold) and two outline entries, one taking any text, one only texts
// that begin with "- ".
constexpr std::string_view kTemplate = R"({
  "title": "Fuzz",
  "page": {"width": 300, "height": 200, "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "font": {"family": "DejaVu Sans", "size": 6},
  "sections": [{"number": 1, "height": 40, "objects": [
    {"type": "label", "name": "titulo", "caption": "", "left": 0, "width": 280},
    {"type": "label", "name": "quebra", "caption": "", "left": 0, "width": 280, "top": 10,
     "font": {"bold": true}}]}],
  "outline": [{"object": "titulo", "level": 1}, {"object": "quebra", "level": 2, "prefix": "- "}]
})";

constexpr int kMaxPages = 3;
constexpr int kMaxRuns = 6;

// A folder of the process's own for the files written, removed at exit.
class OutputFolder {
 public:
  OutputFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nrw-fuzz-pdf-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~OutputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const report::TReportTemplate& Template() {
  static const report::TReportTemplate tmpl = report::ParseReportTemplate(kTemplate, "fuzz.json");
  return tmpl;
}

const std::filesystem::path& OutputFile() {
  static const OutputFolder folder;
  static const std::filesystem::path file = folder.Path() / "fuzz.pdf";
  return file;
}

// One run of any text; sometimes the page-count mark is put into it.
void AddRun(FuzzInput& input, report::PageDisplay& page) {
  report::TextRun& run = page.NewRun();
  run.Left = input.Byte();
  run.Top = static_cast<float>(input.Pick(30));
  run.Width = input.Byte();
  run.Align = static_cast<report::TextAlign>(input.Pick(3));
  run.Font = static_cast<uint8_t>(input.Pick(3));  // 2 is no font of the template
  run.Outline = static_cast<uint8_t>(input.Pick(3));
  const bool mark = input.Flag();
  run.Text = input.Take(input.Byte());
  if (mark) run.Text.insert(run.Text.size() / 2, report::kPageCountMark);
  run.HasPageCount = run.Text.find(report::kPageCountMark) != std::string::npos;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace
}  // namespace nrw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nrw;
  using namespace nrw::fuzz;
  FuzzInput input(data, size);
  const int pages = 1 + static_cast<int>(input.Pick(kMaxPages));
  const bool as_records = input.Flag();
  const std::string title(input.Take(input.Byte()));
  {
    AtomicFile out(OutputFile());
    report::PdfRenderer renderer(out, Template(), {title, "2026-03-15T10:30:00"}, 1);
    renderer.Begin(pages);
    report::PageDisplay page;
    std::string record;
    for (int number = 1; number <= pages; ++number) {
      page.Clear();
      page.BeginBand(1, 10, 40);
      const unsigned runs = input.Pick(kMaxRuns + 1);
      for (unsigned i = 0; i < runs; ++i) AddRun(input, page);
      if (as_records) {
        report::EncodePage(page, record);
        renderer.RenderRecord(record, number);
      } else {
        renderer.RenderPage(page);
      }
    }
    renderer.End();
    out.Commit();
  }
  const std::string problem = PdfStructureProblem(ReadBytes(OutputFile()));
  FuzzCheck(problem.empty(), "the PDF written is broken: " + problem);
  return 0;
}
