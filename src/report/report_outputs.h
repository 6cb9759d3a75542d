// ReportOutputs: the files a run writes from its spooled pages, each PDF or text by its
// extension. A name holding "{empresa}" ("resumo-{empresa}.pdf") is a file per company: the
// company code takes its place, and each file numbers its own pages ("Página 1 de 3"); the other
// files hold every page, numbered through. Pages of no company (the note of a run that printed
// nothing) go to the single files only.
//
// Every file is written to a temporary file of its folder and renamed into place by Commit;
// destroyed without Commit, none is left and earlier files of the same names stay untouched.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "report/page_composer.h"
#include "report/page_spool.h"
#include "report/pdf_renderer.h"
#include "report/report_template.h"

namespace nrw::report {

inline constexpr std::string_view kCompanyPlaceholder = "{empresa}";

struct WrittenFile {
  std::filesystem::path Path;
  int Pages = 0;
};

class ReportOutputs {
 public:
  // Exception for an output of unknown extension, a "{empresa}" outside the file's name and a
  // folder that cannot be written.
  ReportOutputs(const TReportTemplate& report_template,
                const std::vector<std::filesystem::path>& paths, PdfMetadata metadata);
  ~ReportOutputs();
  ReportOutputs(const ReportOutputs&) = delete;
  ReportOutputs& operator=(const ReportOutputs&) = delete;

  bool Empty() const { return outputs_.empty(); }
  void Render(PageSpool& spool, const std::vector<CompanyPages>& companies);
  void Commit();
  const std::vector<WrittenFile>& Written() const { return written_; }

 private:
  struct Output;
  struct File;

  void BeginFile(Output& output, const std::filesystem::path& path, int pages);
  void EndFile(Output& output);

  const TReportTemplate& template_;
  PdfMetadata metadata_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<std::unique_ptr<File>> files_;  // every file begun, in order
  std::vector<WrittenFile> written_;
};

}  // namespace nrw::report
