#include "report/report_outputs.h"

#include <fmt/format.h>

#include <algorithm>

#include "host/exceptions.h"
#include "report/atomic_file.h"
#include "report/name_key.h"
#include "report/text_renderer.h"

namespace nrw::report {
namespace {

enum class OutputKind { Pdf, Text };

OutputKind KindOf(const std::filesystem::path& path) {
  const std::string extension = FoldName(path.extension().string());
  if (extension == ".pdf") return OutputKind::Pdf;
  if (extension == ".txt") return OutputKind::Text;
  throw Exception(fmt::format("Formato de saída desconhecido: '{}' (use um arquivo .pdf ou .txt)",
                              path.string()));
}

bool HasPlaceholder(const std::filesystem::path& path) {
  return path.string().find(kCompanyPlaceholder) != std::string::npos;
}

std::filesystem::path FileOfCompany(const std::filesystem::path& pattern, const std::string& code) {
  std::string name = pattern.filename().string();
  for (size_t at = name.find(kCompanyPlaceholder); at != std::string::npos;
       at = name.find(kCompanyPlaceholder, at + code.size())) {
    name.replace(at, kCompanyPlaceholder.size(), code);
  }
  return pattern.parent_path() / name;
}

}  // namespace

struct ReportOutputs::File {
  std::unique_ptr<AtomicFile> Atomic;
  std::unique_ptr<PageRenderer> Renderer;  // refers to Atomic: declared after it
  int Pages = 0;
};

struct ReportOutputs::Output {
  OutputKind Kind = OutputKind::Pdf;
  std::filesystem::path Path;
  bool PerCompany = false;
  File* Current = nullptr;  // the file being written
};

ReportOutputs::ReportOutputs(const TReportTemplate& report_template,
                             const std::vector<std::filesystem::path>& paths, PdfMetadata metadata)
    : template_(report_template), metadata_(std::move(metadata)) {
  for (const std::filesystem::path& path : paths) {
    auto output = std::make_unique<Output>();
    output->Kind = KindOf(path);
    output->Path = path;
    output->PerCompany = HasPlaceholder(path.filename());
    if (!output->PerCompany && HasPlaceholder(path)) {
      throw Exception(fmt::format("{}: {} só pode estar no nome do arquivo, não no da pasta",
                                  path.string(), kCompanyPlaceholder));
    }
    if (output->PerCompany) {
      // The folder is checked now; the files are made when their companies' pages are known.
      const AtomicFile probe(FileOfCompany(path, "empresa"));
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
  if (output.Current == nullptr) {
    files_.push_back(std::make_unique<File>());
    files_.back()->Atomic = std::make_unique<AtomicFile>(path);
    output.Current = files_.back().get();
  }
  File& file = *output.Current;
  if (output.Kind == OutputKind::Pdf) {
    file.Renderer = std::make_unique<PdfRenderer>(*file.Atomic, template_, metadata_);
  } else {
    file.Renderer = std::make_unique<TextRenderer>(*file.Atomic);
  }
  file.Renderer->Begin(pages);
}

void ReportOutputs::EndFile(Output& output) {
  File& file = *output.Current;
  file.Renderer->End();
  file.Renderer.reset();
  if (output.PerCompany) file.Atomic->Seal();
  written_.push_back({file.Atomic->Destination(), file.Pages});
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
  spool.Rewind();
  PageDisplay page;
  PageDisplay numbered;
  size_t group = 0;
  for (int number = 1; spool.Read(page); ++number) {
    while (group + 1 < companies.size() &&
           number >= companies[group].FirstPage + companies[group].PageCount) {
      ++group;
    }
    // The page keeps its marks for the files of its company: their numbers are other ones.
    if (per_company) numbered = page;
    ResolvePageNumber(page, number);
    for (const auto& output : outputs_) {
      if (output->PerCompany) continue;
      output->Current->Renderer->RenderPage(page);
      ++output->Current->Pages;
    }
    if (!per_company || group >= companies.size() || !companies[group].Company) continue;
    const CompanyPages& pages = companies[group];
    const int local = number - pages.FirstPage + 1;
    ResolvePageNumber(numbered, local);
    for (const auto& output : outputs_) {
      if (!output->PerCompany) continue;
      if (local == 1) {
        BeginFile(*output, FileOfCompany(output->Path, std::to_string(*pages.Company)),
                  pages.PageCount);
      }
      output->Current->Renderer->RenderPage(numbered);
      ++output->Current->Pages;
      if (local == pages.PageCount) EndFile(*output);
    }
  }
  const auto per_company_files = static_cast<std::ptrdiff_t>(written_.size());
  for (const auto& output : outputs_) {
    if (!output->PerCompany) EndFile(*output);
  }
  // The single files first, in the order given, then each company's.
  std::rotate(written_.begin(), written_.begin() + per_company_files, written_.end());
}

void ReportOutputs::Commit() {
  for (const auto& file : files_) file->Atomic->Commit();
}

}  // namespace nrw::report
