// TReportEngine: the host's report engine behind TnrwReport. It runs a loaded template: the
// plug-in prints numbered sections, moves and captions named objects and sets print
// parameters; the engine lays the sections out on pages and, at Finish, renders every page to
// each output (PDF, text, spreadsheet, CSV) and commits the files.
//
// For the host program:
//
//   TReportEngineSettings settings;
//   settings.Outputs = {"out/r.pdf", "out/r.txt"};  // kind by extension: .pdf .txt .xlsx .csv
//   settings.Trace = "out/r.jsonl";                   // optional JSON-lines call log
//   settings.Emissao = EncodeDate(2026, 3, 15);       // fixed emission date and time
//   settings.OnProgress = [](int done, int total) { ... };
//   settings.LookupCompany = [](int code) -> std::optional<TCompanyInfo> { ... };
//   auto engine = MakeLow<TReportEngine>(LoadReportTemplate(path), empresas, settings);
//   engine->GetParams().Param("pModelo").SetValue("2");  // dialog values before the run
//   ... Imprimir(AddressToInt32(engine.get())) ...
//   engine->Finish();  // renders and commits; on error (or without Finish) no file is left
//
// The constructor raises Exception for an output of unknown extension, for a destination whose
// folder cannot be written and for a spreadsheet (.xlsx, .csv) of a template without "sheet".
// Each output and the trace go to a temporary file in the destination's folder, renamed into
// place by Finish; an engine destroyed without Finish (an exception ended the run) removes
// them, and an earlier file of the same name stays untouched. An output named with "{empresa}"
// is one file per company (report_outputs.h). With no outputs the engine still runs (a dialog
// session); Finish then commits the trace only.
//
// Pages, as the plug-in fills them: a section goes below the previous one; the first print on
// a page prints section 1 (the page header) first, announced to the section event like every
// printed section; a section that does not fit ends the page and goes on a new one.
// CanPrintSection is false for a section the template lacks, at the top of a fresh page
// (nothing printed yet) and for a section that does not fit on the page, so a blank separator
// never opens a page. EndOfPage on a page with nothing printed does nothing, and Finish ends the
// last page: there is never an empty page. RepPrintSection(1) only makes sure the page has
// begun. The call log shows these pages ("page_header", "page_break").
//
// Pages, as they are printed: the template's page layout rules (page_composer.h) may move a
// heading or the line before a totals line to the next page and repeat a running heading
// there; the plug-in sees none of it, so what it prints and its call log stay the same. A
// company whose header was prepared (TnCabecalhoRelatorio::Executar) but that printed nothing
// before its progress was reported gets one page of its own, its full header over "Sem
// movimento no período". A run that printed nothing renders one page with the note "Nenhum
// dado para imprimir." (a PDF needs a page).
//
// Pages are spooled to a temporary file as they complete and rendered at Finish, when the
// page count is known ("Página N de M"): memory stays flat however many pages.
//
// Pages laid out apart and joined (nrwhost run --jobs): an engine with KeepPages renders
// nothing; its Finish leaves its pages in that file and their companies beside it
// (KeptCompaniesFile), and with KeepText their text but for the page numbers (KeptTextFile).
// Another engine takes such files with AppendKeptPages, in order, after its own pages: they are
// numbered on from those, and its Finish renders them all as one report, the files of each
// company included; its text outputs copy a kept text and lay out only its numbered bands.
//
// Unknown section, label or object: Exception naming it and the template's file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/nrw_report.h"
#include "nrw/report/page_renderer.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"

namespace nrw {

// A file Finish wrote, with its pages.
struct NRW_API TWrittenFile {
  std::filesystem::path Path;
  int Pages = 0;
  // A spreadsheet or CSV: rows of lines (captions left out) and, in a spreadsheet, sheets.
  bool Sheet = false;
  int Rows = 0;
  int Sheets = 0;
};

// A company the run printed, in order; Movement is false for a company printed as without
// movement in the period.
struct NRW_API TCompanyPrinted {
  int Codigo = 0;
  bool Movement = true;
};

class TnCabecalhoRelatorio;

struct NRW_API TReportEngineSettings {
  std::vector<std::filesystem::path> Outputs;  // .pdf .txt .xlsx .csv (case-insensitive)
  std::filesystem::path Trace;                 // empty: no call log
  // Shown by the page header and in PDF metadata; the day the dialog opens on (its defaults
  // that name a day, report/relative_date.h).
  TDateTime Emissao;
  std::function<void(int done, int total)> OnProgress;
  // Pages written to the outputs of all pages, as Finish writes them (see OutputSettings).
  std::function<void(int written, int pages)> OnRendering;
  // Called as each page opens and before each page is written out: raising stops the run
  // (a request to stop from outside, the user's Ctrl-C). None: the run goes to its end.
  std::function<void()> CheckContinue;
  // Company code -> name and CNPJ for the page header; none when unknown.
  std::function<std::optional<TCompanyInfo>(int codigo)> LookupCompany;
  int PdfThreads = 0;  // threads making a PDF's pages; 0: one a core (the file is the same)
  // Renderers of the host's own, fed the same pages as the outputs (not owned).
  std::vector<report::PageRenderer*> Renderers;
  // Keep the laid-out pages in this file for a join instead of rendering them (no Outputs).
  std::filesystem::path KeepPages;
  // With KeepPages: also lay the pages out as text ahead of their numbers (KeptTextFile), for a
  // join that writes text, so that the engine that joins them need only number them.
  bool KeepText = false;
};

// Where an engine with KeepPages lists the companies of its pages, and where one with KeepText
// keeps their text.
NRW_API std::filesystem::path KeptCompaniesFile(const std::filesystem::path& pages);
NRW_API std::filesystem::path KeptTextFile(const std::filesystem::path& pages);

class NRW_API TReportEngine final : public TnrwReport {
 public:
  TReportEngine(report::TReportTemplate report_template, TDataSet& empresas,
                TReportEngineSettings settings);
  ~TReportEngine() override;
  TReportEngine(const TReportEngine&) = delete;
  TReportEngine& operator=(const TReportEngine&) = delete;

  // Ends the last page, renders every page to each output and commits outputs and trace as one
  // set (atomic_file.h). Once only; no print is accepted afterwards.
  void Finish();
  // Finish in two steps: Seal renders and writes every file out, which may fail (a full disk)
  // with nothing in place; Commit then puts them all in place, or none. Between the two the
  // caller may still fail the run.
  void Seal();
  void Commit();
  int PageCount() const;  // pages completed so far (after Finish: the report's page count)
  std::vector<TWrittenFile> WrittenFiles() const;         // after Finish
  std::vector<TCompanyPrinted> CompaniesPrinted() const;  // after Finish
  // The pages an engine with KeepPages kept (its Finish done), after the pages so far; before
  // Finish. Exception naming the file when it cannot be read.
  void AppendKeptPages(const std::filesystem::path& pages);

  // What the host's own objects (the page header) use.
  const report::TReportTemplate& Template() const;
  TDateTime Emissao() const;
  std::optional<TCompanyInfo> LookupCompany(int codigo) const;
  // A print parameter set by the host, not logged as a plug-in call; "{page}" and "{pages}"
  // in it show the page number and count.
  void SetHostParam(std::string_view name, std::string_view value);
  // The page header object's news: prepared for a company, and going away.
  void CompanyHeaderPrepared(int codigo, TnCabecalhoRelatorio& header);
  void CompanyHeaderReleased(TnCabecalhoRelatorio& header);

  // TnrwReport.
  void RepPrintSection(int section) override;
  bool CanPrintSection(int section) override;
  TnrwLabel& LabelByName(std::string_view name) override;
  void SetObjCaption(std::string_view name, std::string_view caption) override;
  void CSLShowProgress(int done, int total) override;
  TSectionEvent& OnBeforeSection() override;
  TnpqPowerParam& GetParams() override;
  TDataSet& Empresas() override;
  bool FindPrintParam(std::string_view name, std::string& value) const override;
  void SetPrintParam(std::string_view name, std::string_view value) override;
  void EndOfPage() override;
  IPageHeaderHost* PageHeaderHost() override;

 private:
  struct NRW_HIDDEN Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nrw
