#include "nrw/report/report_outputs.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "nrw/report/atomic_file.h"
#include "nrw/report/csv_renderer.h"
#include "nrw/report/file_replacement.h"
#include "nrw/report/output_target.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/file_path.h"
#include "report/name_key.h"
#include "report/text_renderer.h"
#if NRW_WITH_XLSX
#include "report/xlsx_renderer.h"
#endif

namespace nrw::report {
namespace {

enum class OutputKind { Pdf, Text, Xlsx, Csv };

bool IsWrittenThrough(const std::filesystem::path& path) {
  const TTargetStatus status = TargetStatus(path);
  return status.Kind == TTargetKind::Stream;
}

OutputKind KindOf(const std::filesystem::path& path) {
  const std::string extension = FoldName(path.extension().string());
  if (extension == ".pdf") {
    // A build without PDF says so before anything is written.
    if (!NRW_WITH_PDF) {
      throw Exception(fmt::format(
          "Esta versão não gera PDF: '{}' (use um arquivo .txt ou o registro de chamadas)",
          path.string()));
    }
    return OutputKind::Pdf;
  }
  if (extension == ".txt") return OutputKind::Text;
  if (extension == ".xlsx") {
    if (!NRW_WITH_XLSX) {
      throw Exception(fmt::format(
          "Esta versão não gera planilhas .xlsx: '{}' (use um arquivo .csv, que a planilha abre)",
          path.string()));
    }
    return OutputKind::Xlsx;
  }
  if (extension == ".csv") return OutputKind::Csv;
  // /dev/stdout, a FIFO: what a terminal or a pipe reads.
  if (IsWrittenThrough(path)) return OutputKind::Text;
  throw Exception(
      fmt::format("Formato de saída desconhecido: '{}' (use um arquivo .pdf, .txt, .xlsx ou .csv)",
                  path.string()));
}

// The "{...}" marks of a name: where each begins and its length.
std::vector<std::pair<size_t, size_t>> MarksOf(const std::string& name) {
  std::vector<std::pair<size_t, size_t>> marks;
  for (size_t open = name.find('{'); open != std::string::npos; open = name.find('{', open + 1)) {
    const size_t close = name.find('}', open + 1);
    if (close == std::string::npos) break;
    // "{{empresa}": the mark is the innermost.
    const size_t inner = name.rfind('{', close);
    marks.emplace_back(inner, close - inner + 1);
    open = close;
  }
  return marks;
}

bool IsCompanyMark(std::string_view mark) {
  return FoldName(mark) == kCompanyPlaceholder;
}

// A spreadsheet lays the lines out by the template's "sheet" entry: without it the run would
// fail only at its end.
void CheckSheetLayout(const TReportTemplate& report_template, const std::filesystem::path& path) {
  if (report_template.Sheet) return;
  throw Exception(fmt::format(
      "O modelo de relatório '{}' não diz como montar uma planilha (falta 'sheet'): não é "
      "possível gravar '{}'.",
      report_template.Source, path.string()));
}

// The threads that lay a text file's pages out: as many as a PDF's, at most 8 (past that the
// writing of the file is the pace).
int TextThreads(int pdf_threads) {
  const int threads =
      pdf_threads > 0 ? pdf_threads : static_cast<int>(std::thread::hardware_concurrency());
  // Also turns a hardware_concurrency of 0, meaning unknown, into one thread.
  return std::clamp(threads, 1, 8);
}

void CheckMarks(const std::filesystem::path& path) {
  const std::string name = PathToUtf8(path.filename());
  for (const auto& [at, length] : MarksOf(name)) {
    const std::string mark = name.substr(at, length);
    if (IsCompanyMark(mark)) continue;
    throw Exception(fmt::format(
        "{}: {} não é uma marca de nome de arquivo (a única é {}, o código de cada empresa)",
        PathToUtf8(path), mark, kCompanyPlaceholder));
  }
  for (const auto& [at, length] : MarksOf(PathToUtf8(path.parent_path()))) {
    if (!IsCompanyMark(PathToUtf8(path.parent_path()).substr(at, length))) continue;
    throw Exception(fmt::format("{}: {} só pode estar no nome do arquivo, não no da pasta",
                                PathToUtf8(path), kCompanyPlaceholder));
  }
}

}  // namespace

bool IsTextOutput(const std::filesystem::path& path) {
  return KindOf(HasCompanyPlaceholder(path) ? FileOfCompany(path, 0) : path) == OutputKind::Text;
}

bool HasCompanyPlaceholder(const std::filesystem::path& path) {
  for (const auto& [at, length] : MarksOf(PathToUtf8(path.filename()))) {
    if (IsCompanyMark(PathToUtf8(path.filename()).substr(at, length))) return true;
  }
  return false;
}

std::filesystem::path FileOfCompany(const std::filesystem::path& pattern, int64_t code) {
  const std::string name = PathToUtf8(pattern.filename());
  const std::string text = std::to_string(code);
  std::string result;
  size_t copied = 0;
  for (const auto& [at, length] : MarksOf(name)) {
    if (!IsCompanyMark(name.substr(at, length))) continue;
    result += name.substr(copied, at - copied) + text;
    copied = at + length;
  }
  result += name.substr(copied);
  return pattern.parent_path() / PathFromUtf8(result);
}

void CheckOutputName(const TReportTemplate& report_template, const std::filesystem::path& path) {
  CheckMarks(path);
  const OutputKind kind = KindOf(HasCompanyPlaceholder(path) ? FileOfCompany(path, 0) : path);
  if (kind == OutputKind::Xlsx || kind == OutputKind::Csv) CheckSheetLayout(report_template, path);
}

struct ReportOutputs::File {
  std::unique_ptr<AtomicFile> Atomic;
  std::unique_ptr<PageRenderer> Renderer;  // refers to Atomic: declared after it
  int Pages = 0;
};

struct ReportOutputs::Output {
  OutputKind Kind = OutputKind::Pdf;
  std::filesystem::path Path;
  bool PerCompany = false;
  // Owned by `files_`, whose unique_ptrs keep the address valid as the vector grows. Null for an
  // output by company while none of its files is open.
  File* Current = nullptr;  // the file being written
};

ReportOutputs::ReportOutputs(const TReportTemplate& report_template,
                             const std::vector<std::filesystem::path>& paths,
                             OutputSettings settings)
    : template_(report_template), settings_(std::move(settings)) {
  for (const std::filesystem::path& path : paths) {
    CheckOutputName(template_, path);
    auto output = std::make_unique<Output>();
    output->PerCompany = HasCompanyPlaceholder(path);
    output->Kind = KindOf(output->PerCompany ? FileOfCompany(path, 0) : path);
    output->Path = path;
    if (output->PerCompany) {
      // The folder is checked now; the files are made when their companies' pages are known.
      InspectOutputTarget(FileOfCompany(path, 0));
    } else {
      files_.push_back(std::make_unique<File>());
      files_.back()->Atomic = std::make_unique<AtomicFile>(path);
      output->Current = files_.back().get();
    }
    outputs_.push_back(std::move(output));
  }
}

ReportOutputs::~ReportOutputs() = default;

void ReportOutputs::BeginFile(Output& output, const std::filesystem::path& path, int pages) {
  // True for an output by company, which needs a new file each time; a single file was made in the
  // constructor and is kept.
  if (output.Current == nullptr) {
    files_.push_back(std::make_unique<File>());
    files_.back()->Atomic = std::make_unique<AtomicFile>(path);
    output.Current = files_.back().get();
  }
  File& file = *output.Current;
  switch (output.Kind) {
    // In a build without PDF this case makes no renderer, but it is not reached: KindOf has
    // already refused the path. The same holds for .xlsx.
    case OutputKind::Pdf:
#if NRW_WITH_PDF
      file.Renderer = std::make_unique<PdfRenderer>(*file.Atomic, template_, settings_.Metadata,
                                                    settings_.PdfThreads);
#endif
      break;
    case OutputKind::Text:
      file.Renderer =
          std::make_unique<TextRenderer>(*file.Atomic, TextThreads(settings_.PdfThreads));
      break;
    case OutputKind::Xlsx:
#if NRW_WITH_XLSX
      file.Renderer = std::make_unique<XlsxRenderer>(*file.Atomic, template_, settings_.Emission);
#endif
      break;
    case OutputKind::Csv:
      file.Renderer = std::make_unique<CsvRenderer>(*file.Atomic, template_);
      break;
  }
  file.Renderer->Begin(pages);
}

void ReportOutputs::EndFile(Output& output) {
  File& file = *output.Current;
  file.Renderer->End();
  const SheetExtent extent = file.Renderer->Extent();
  file.Renderer.reset();
  if (output.PerCompany) file.Atomic->Seal();
  const bool sheet = output.Kind == OutputKind::Xlsx || output.Kind == OutputKind::Csv;
  written_.push_back({file.Atomic->Destination(), file.Pages, sheet, extent.Rows, extent.Sheets});
  output.Current = nullptr;
}

void ReportOutputs::Render(PageSpool& spool, const std::vector<CompanyPages>& companies) {
  const int count = spool.PageCount();
  bool per_company = false;
  for (const auto& output : outputs_) {
    if (output->PerCompany) {
      per_company = true;
    } else {
      BeginFile(*output, output->Path, count);
    }
  }
  for (PageRenderer* renderer : settings_.Renderers) renderer->Begin(count);

  // A renderer that takes records (the PDF writer: its threads decode their own pages) gets the
  // record and the number its page marks take, the text renderer a page's text prepared by the
  // process that laid it out where the spool has it; the others get the page, decoded once and
  // numbered for them.
  PageDisplay page;
  PageDisplay numbered;
  bool decoded = false;
  int resolved = 0;  // the number `numbered` holds
  std::string record;
  const auto draw = [&](PageRenderer& renderer, int number) {
    if (renderer.TakesPrepared() && spool.HasPrepared()) {
      renderer.RenderPrepared(spool.Prepared(), number);
      return;
    }
    if (renderer.TakesRecords()) {
      renderer.RenderRecord(record, number);
      return;
    }
    if (!decoded) DecodePage(record, page);
    decoded = true;
    if (resolved != number) {
      numbered = page;
      ResolvePageNumber(numbered, number);
      resolved = number;
    }
    renderer.RenderPage(numbered);
  };
  // Where every renderer takes prepared text, a page that has it is not read otherwise.
  bool prepared_only = true;
  for (const auto& output : outputs_) {
    prepared_only = prepared_only && output->Kind == OutputKind::Text;
  }
  prepared_only = prepared_only && settings_.Renderers.empty();
  spool.Rewind();
  size_t group = 0;
  for (int number = 1; spool.ReadRecord(record, prepared_only); ++number) {
    if (settings_.CheckContinue) settings_.CheckContinue();
    if (settings_.OnRendering) settings_.OnRendering(number - 1, count);
    decoded = false;
    resolved = 0;
    while (group + 1 < companies.size() &&
           number >= companies[group].FirstPage + companies[group].PageCount) {
      ++group;
    }
    for (const auto& output : outputs_) {
      if (output->PerCompany) continue;
      draw(*output->Current->Renderer, number);
      ++output->Current->Pages;
    }
    for (PageRenderer* renderer : settings_.Renderers) draw(*renderer, number);
    if (!per_company || group >= companies.size() || !companies[group].Company) continue;
    // The files of the page's company number their own pages.
    const CompanyPages& pages = companies[group];
    const int local = number - pages.FirstPage + 1;
    for (const auto& output : outputs_) {
      if (!output->PerCompany) continue;
      if (local == 1) {
        BeginFile(*output, FileOfCompany(output->Path, *pages.Company), pages.PageCount);
      }
      draw(*output->Current->Renderer, local);
      ++output->Current->Pages;
      if (local == pages.PageCount) EndFile(*output);
    }
  }
  const auto per_company_files = static_cast<std::ptrdiff_t>(written_.size());
  for (const auto& output : outputs_) {
    if (!output->PerCompany) EndFile(*output);
  }
  for (PageRenderer* renderer : settings_.Renderers) renderer->End();
  if (settings_.OnRendering) settings_.OnRendering(count, count);
  // The single files first, in the order given, then each company's.
  std::rotate(written_.begin(), written_.begin() + per_company_files, written_.end());
}

std::vector<AtomicFile*> ReportOutputs::Files() const {
  std::vector<AtomicFile*> files;
  for (const auto& file : files_) files.push_back(file->Atomic.get());
  return files;
}

}  // namespace nrw::report
