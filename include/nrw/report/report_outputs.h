// ReportOutputs: the files a run writes from its spooled pages, each PDF, text, spreadsheet
// (.xlsx) or CSV by its extension, and the host's own renderers fed the same pages. A name holding
// "{empresa}" in any case ("resumo-{empresa}.pdf", "{EMPRESA}.txt") is a file per company: the
// company code takes its place, and each file numbers its own pages ("Página 1 de 3"); the other
// files hold every page, numbered through. Pages of no company (the note of a run that printed
// nothing) go to the single files only. Any other "{...}" in a file's name is refused: a mark
// misspelt would otherwise name one file for every company. A target written straight through
// (a device, a FIFO: output_target.h) whose name has no known extension is written as text.
//
// Every file is an AtomicFile; Files() are committed as one set (CommitTogether) with whatever
// else the run writes. Destroyed uncommitted, none is left and earlier files of the same names
// stay untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nrw/report/atomic_file.h"
#include "nrw/report/page_composer.h"
#include "nrw/report/page_renderer.h"
#include "nrw/report/page_spool.h"
#include "nrw/report/pdf_renderer.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

inline constexpr std::string_view kCompanyPlaceholder = "{empresa}";

struct NRW_API OutputSettings {
  PdfMetadata Metadata;
  TDateTime Emission;  // the spreadsheet's creation time: the same run gives the same bytes
  int PdfThreads = 0;  // threads making a PDF's pages; 0: one a core
  // Renderers of the host's own, fed every page numbered through, like the single files (not
  // owned).
  std::vector<PageRenderer*> Renderers;
  // Called before each page is rendered; raising stops the rendering (the files are then not
  // committed). None: the rendering always runs to its end.
  std::function<void()> CheckContinue;
  // Told the pages rendered of all, before each page and once more when the last is done.
  std::function<void(int rendered, int pages)> OnRendering;
};

struct NRW_API WrittenFile {
  std::filesystem::path Path;
  int Pages = 0;
  // A spreadsheet or CSV: its rows of lines (captions left out) and, in a spreadsheet, its
  // sheets; the pages are the report's.
  bool Sheet = false;
  int Rows = 0;
  int Sheets = 0;
};

// The output's kind, its "{empresa}" marks and its sheet layout: exception naming the path
// when ReportOutputs would refuse it. Nothing is written.
NRW_API void CheckOutputName(const TReportTemplate& report_template,
                             const std::filesystem::path& path);
NRW_API bool HasCompanyPlaceholder(const std::filesystem::path& path);
// True for an output written as text: a .txt, a device or FIFO without a known extension, the
// files per company of such a name. Exception as CheckOutputName for an unknown kind.
NRW_API bool IsTextOutput(const std::filesystem::path& path);
// The file of one company of an output named with "{empresa}".
NRW_API std::filesystem::path FileOfCompany(const std::filesystem::path& pattern, int64_t code);

class NRW_API ReportOutputs {
 public:
  // Exception for an output of unknown extension or of a kind this build does not make, a
  // spreadsheet of a template without "sheet", a "{empresa}" outside the file's name and a
  // folder that cannot be written.
  ReportOutputs(const TReportTemplate& report_template,
                const std::vector<std::filesystem::path>& paths, OutputSettings settings);
  ~ReportOutputs();
  ReportOutputs(const ReportOutputs&) = delete;
  ReportOutputs& operator=(const ReportOutputs&) = delete;

  bool Empty() const { return outputs_.empty() && settings_.Renderers.empty(); }
  void Render(PageSpool& spool, const std::vector<CompanyPages>& companies);
  // Every file begun, for CommitTogether.
  std::vector<AtomicFile*> Files() const;
  const std::vector<WrittenFile>& Written() const { return written_; }

 private:
  struct NRW_HIDDEN Output;
  struct NRW_HIDDEN File;

  void BeginFile(Output& output, const std::filesystem::path& path, int pages);
  void EndFile(Output& output);

  const TReportTemplate& template_;
  OutputSettings settings_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<std::unique_ptr<File>> files_;  // every file begun, in order
  std::vector<WrittenFile> written_;
};

}  // namespace nrw::report
