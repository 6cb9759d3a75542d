#include "nrw/report/engine.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unordered_map>

#include "nrw/report/cabecalho_relatorio.h"
#include "nrw/report/csv_renderer.h"
#include "nrw/report/page_composer.h"
#include "nrw/report/page_display.h"
#include "nrw/report/page_spool.h"
#include "nrw/report/report_outputs.h"
#include "nrw/rtl/c_file.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/services/power_param.h"
#include "report/call_trace.h"
#include "report/name_key.h"
#include "report/print_params.h"
#include "report/report_label.h"
#include "report/text_renderer.h"

namespace nrw {

using report::CallTrace;
using report::PageComposer;
using report::PageDisplay;
using report::PageSpool;
using report::PrintParams;
using report::ReportLabel;
using report::TemplateBand;
using report::TextRun;

namespace {

constexpr int kPageHeader = 1;
constexpr std::string_view kNothingToPrint = "Nenhum dado para imprimir.";
constexpr std::string_view kNoMovement = "Sem movimento no período";
// Bands are placed in float points; a band that ends within this of the limit still fits.
constexpr double kFitSlack = 0.01;

// "2026-03-15T10:30:00", the form PDF metadata takes.
std::string IsoDateTime(TDateTime value) {
  std::string iso = DateToISO(value);
  if (iso.size() == 10) iso += " 00:00:00";
  iso[10] = 'T';
  return iso;
}

// A template section as the engine runs it: its band and its objects in template order.
struct Section {
  const TemplateBand* Band = nullptr;
  std::vector<ReportLabel*> Objects;
  // The objects the band's page layout rules look at.
  const ReportLabel* HeadingWhenEmpty = nullptr;
  const ReportLabel* Totals = nullptr;
};

std::unique_ptr<PageSpool> SpoolFor(const TReportEngineSettings& settings) {
  if (settings.KeepPages.empty()) return std::make_unique<PageSpool>();
  if (!settings.Outputs.empty() || !settings.Renderers.empty()) {
    throw Exception("Um relatório que guarda suas páginas para juntar não grava saídas.");
  }
  return std::make_unique<PageSpool>(settings.KeepPages);
}

// One line a company: its code ("-" for pages of none), first page, page count, movement.
void WriteKeptCompanies(const std::filesystem::path& file,
                        const std::vector<report::CompanyPages>& companies) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const report::CompanyPages& pages : companies) {
    out << (pages.Company ? std::to_string(*pages.Company) : std::string("-")) << ' '
        << pages.FirstPage << ' ' << pages.PageCount << ' ' << (pages.Movement ? 1 : 0) << '\n';
  }
  out.close();
  if (!out) {
    throw Exception(
        fmt::format("Não foi possível gravar o arquivo de páginas '{}'.", file.string()));
  }
}

// Each page's text (TextPagePreparer) after its length, in the spool's order.
void WriteKeptText(const std::filesystem::path& file, PageSpool& spool) {
  const CFilePtr out = OpenCFile(file, "wb");
  if (!out) {
    throw Exception(
        fmt::format("Não foi possível gravar o arquivo de páginas '{}'.", file.string()));
  }
  std::vector<char> buffer(256 * 1024);
  std::setvbuf(out.get(), buffer.data(), _IOFBF, buffer.size());
  report::TextPagePreparer preparer;
  PageDisplay page;
  std::string text;
  bool written = true;
  spool.Rewind();
  while (written && spool.Read(page)) {
    text.clear();
    preparer.Prepare(page, text);
    const auto length = static_cast<uint32_t>(text.size());
    written = std::fwrite(&length, sizeof length, 1, out.get()) == 1 &&
              std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
  }
  if (!written || std::fflush(out.get()) != 0) {
    throw Exception(
        fmt::format("Não foi possível gravar o arquivo de páginas '{}'.", file.string()));
  }
}

std::vector<report::CompanyPages> ReadKeptCompanies(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Exception(fmt::format("Não foi possível ler o arquivo '{}'.", file.string()));
  std::vector<report::CompanyPages> companies;
  std::string code;
  report::CompanyPages pages;
  int movement = 1;
  while (in >> code >> pages.FirstPage >> pages.PageCount >> movement) {
    pages.Company.reset();
    if (code != "-") pages.Company = std::stoi(code);
    pages.Movement = movement != 0;
    companies.push_back(pages);
  }
  if (!in.eof()) {
    throw Exception(fmt::format("O arquivo '{}' está corrompido.", file.string()));
  }
  return companies;
}

}  // namespace

std::filesystem::path KeptCompaniesFile(const std::filesystem::path& pages) {
  std::filesystem::path file = pages;
  file += ".empresas";
  return file;
}

std::filesystem::path KeptTextFile(const std::filesystem::path& pages) {
  std::filesystem::path file = pages;
  file += ".texto";
  return file;
}

// The page header's view of the engine.
class EngineHeaderHost final : public IPageHeaderHost {
 public:
  explicit EngineHeaderHost(TReportEngine& engine) : engine_(engine) {}
  std::string Title() const override { return engine_.Template().Title; }
  TDateTime Emissao() const override { return engine_.Emissao(); }
  std::optional<TCompanyInfo> LookupCompany(int codigo) const override {
    return engine_.LookupCompany(codigo);
  }
  void SetHostParam(std::string_view name, std::string_view value) override {
    engine_.SetHostParam(name, value);
  }
  void HeaderPrepared(int codigo, TnCabecalhoRelatorio& header) override;
  void HeaderReleased(TnCabecalhoRelatorio& header) override;

 private:
  TReportEngine& engine_;
};

struct TReportEngine::Impl {
  Impl(TReportEngine& self, report::TReportTemplate&& report_template, TDataSet& empresas,
       TReportEngineSettings&& settings);

  [[noreturn]] void RaiseUnknown(std::string_view what) const;
  const Section* FindSection(int number) const;
  ReportLabel& Object(std::string_view name) const;
  void CheckRunning() const;
  bool Fits(const Section& section) const;

  void OpenPage();
  void ClosePage();
  void Announce(int section);
  // Returns what the section's page layout rules read of the band.
  report::BandTraits LayoutBand(PageDisplay& into, const Section& section, double top);
  void LayoutNote(PageDisplay& into, std::string_view text);
  void PrintNoMovementPage();
  void Render();
  std::vector<AtomicFile*> Files() const {
    std::vector<AtomicFile*> files = outputs->Files();
    if (trace) files.push_back(&trace->File());
    return files;
  }

  TReportEngine& self;
  report::TReportTemplate tmpl;
  TDataSet& empresas;
  TReportEngineSettings settings;
  TnpqPowerParam dialog;
  PrintParams params{dialog};
  std::unique_ptr<CallTrace> trace;
  std::unique_ptr<report::ReportOutputs> outputs;
  TSectionEvent on_before_section;
  EngineHeaderHost header_host{self};

  std::vector<std::unique_ptr<ReportLabel>> labels;
  report::NameMap<ReportLabel*> by_name;
  std::unordered_map<int, Section> sections;
  Section footer;
  const Section* header = nullptr;

  // Pages as the plug-in fills them: what CanPrintSection answers by and the call log shows.
  bool page_open = false;
  double cursor = 0;
  int page_number = 0;
  // Pages as they are printed, by the template's page layout rules.
  std::unique_ptr<PageSpool> spool;
  PageComposer composer;
  PageDisplay band;
  PageDisplay header_band;
  PageDisplay footer_band;
  // A blank band CanPrintSection refused for want of room on the plug-in's page.
  PageDisplay skipped_band;
  const Section* skipped = nullptr;
  // The company the header object was last prepared for, until its progress is reported.
  TnCabecalhoRelatorio* header_object = nullptr;
  std::optional<int> company;
  bool company_printed = false;
  bool finished = false;
};

TReportEngine::Impl::Impl(TReportEngine& owner, report::TReportTemplate&& report_template,
                          TDataSet& companies, TReportEngineSettings&& engine_settings)
    : self(owner),
      tmpl(std::move(report_template)),
      empresas(companies),
      settings(std::move(engine_settings)),
      spool(SpoolFor(settings)),
      composer(tmpl, *spool, [this](PageDisplay& page) {
        if (footer.Band == nullptr) return;
        LayoutBand(footer_band, footer, 0);
        page.AppendBand(footer_band, 0, static_cast<float>(tmpl.BodyBottom()));
      }) {
  outputs = std::make_unique<report::ReportOutputs>(
      tmpl, settings.Outputs,
      report::OutputSettings{report::PdfMetadata{tmpl.Title, IsoDateTime(settings.Emissao)},
                             settings.Emissao, settings.PdfThreads, settings.Renderers,
                             settings.CheckContinue, settings.OnRendering});
  if (!settings.Trace.empty()) trace = std::make_unique<CallTrace>(settings.Trace);

  // The dialog opens on the day of the emission: a default that names a day is that day's.
  report::ResolveDialogDefaults(tmpl, settings.Emissao);
  report::AddDialogFields(tmpl, dialog);
  dialog.OnEditorState = [this](std::string_view op, const std::string& name, bool value) {
    if (trace) trace->EditorState(op, name, value);
  };

  const auto add_objects = [this](const TemplateBand& band, Section& section) {
    section.Band = &band;
    for (const report::TemplateObject& object : band.Objects) {
      labels.push_back(std::make_unique<ReportLabel>(object, params, trace.get()));
      section.Objects.push_back(labels.back().get());
      if (object.Name.empty()) continue;
      by_name.Insert(object.Name, labels.back().get());
      if (object.Name == band.Paging.HeadingWhenEmpty) {
        section.HeadingWhenEmpty = labels.back().get();
      }
      if (object.Name == band.Paging.TotalsObject) section.Totals = labels.back().get();
    }
  };
  for (const TemplateBand& band : tmpl.Sections) add_objects(band, sections[band.Number]);
  if (tmpl.Footer) add_objects(*tmpl.Footer, footer);
  header = FindSection(kPageHeader);
}

void TReportEngine::Impl::RaiseUnknown(std::string_view what) const {
  throw Exception(fmt::format("{} não existe no modelo de relatório '{}'.", what, tmpl.Source));
}

const Section* TReportEngine::Impl::FindSection(int number) const {
  const auto it = sections.find(number);
  return it == sections.end() ? nullptr : &it->second;
}

ReportLabel& TReportEngine::Impl::Object(std::string_view name) const {
  ReportLabel* const* object = by_name.Find(name);
  if (object == nullptr) RaiseUnknown(fmt::format("O objeto '{}'", name));
  return **object;
}

void TReportEngine::Impl::CheckRunning() const {
  if (finished) throw Exception("O relatório já foi concluído: nada mais pode ser impresso.");
}

bool TReportEngine::Impl::Fits(const Section& section) const {
  return cursor + section.Band->Height <= tmpl.BodyBottom() + kFitSlack;
}

void TReportEngine::Impl::Announce(int section) {
  if (on_before_section) on_before_section.Code(&self, section);
}

report::BandTraits TReportEngine::Impl::LayoutBand(PageDisplay& into, const Section& section,
                                                   double top) {
  into.Clear();
  into.BeginBand(section.Band->Number, static_cast<float>(top),
                 static_cast<float>(section.Band->Height));
  for (const report::TemplateRule& rule : section.Band->Rules) {
    into.AddRule({static_cast<float>(rule.Left), static_cast<float>(rule.Top),
                  static_cast<float>(rule.Width), static_cast<float>(rule.Thickness)});
  }
  report::BandTraits traits;
  for (size_t i = 0; i < section.Objects.size(); ++i) {
    const ReportLabel* object = section.Objects[i];
    TextRun& run = into.NewRun();
    run.Object = static_cast<uint32_t>(i + 1);
    if (!object->MakeRun(params, run)) {
      into.DropRun();
      if (object == section.HeadingWhenEmpty) traits.HeadingObjectEmpty = true;
    } else if (object == section.Totals) {
      traits.TotalsText = run.Text;
      traits.TotalsLeft = run.Left;
    }
  }
  const report::BandPaging& paging = section.Band->Paging;
  const bool heading = !paging.HeadingWhenEmpty.empty() && traits.HeadingObjectEmpty;
  if (paging.Emphasis && (heading || paging.TotalsText(traits.TotalsText))) {
    const report::BandDisplay& laid = into.Bands().back();
    for (uint32_t i = 0; i < laid.RunCount; ++i) {
      TextRun& run = into.MutableRun(laid.FirstRun + i);
      const report::TemplateObject& object = section.Band->Objects[run.Object - 1];
      run.Font = static_cast<uint8_t>(object.EmphasisFont);
      run.Fit = static_cast<uint8_t>(object.EmphasisFit);
    }
  }
  return traits;
}

// The page is open before its header is announced, so that whatever the section event prints
// goes on this page instead of opening another.
void TReportEngine::Impl::OpenPage() {
  if (settings.CheckContinue) settings.CheckContinue();
  page_open = true;
  ++page_number;
  cursor = tmpl.BodyTop();
  if (header == nullptr) return;
  if (trace) trace->PageHeader(page_number);
  Announce(kPageHeader);
  LayoutBand(header_band, *header, 0);
  composer.SetHeader(header_band);
  cursor += header->Band->Height;
}

void TReportEngine::Impl::ClosePage() {
  page_open = false;
}

void TReportEngine::Impl::LayoutNote(PageDisplay& into, std::string_view text) {
  into.Clear();
  const double height = tmpl.Fonts.front().Size * 1.5;
  into.BeginBand(0, 0, static_cast<float>(height));
  TextRun& note = into.NewRun();
  note.Width = static_cast<float>(tmpl.ContentWidth());
  note.Align = report::TextAlign::Center;
  note.Text = text;
}

// The company's header, as the header object prints it, over the note: the page the company
// files as printed without movement. Nothing of it reaches the plug-in or its call log.
void TReportEngine::Impl::PrintNoMovementPage() {
  header_band.Clear();
  if (header != nullptr) {
    header_object->ImpressaoCabecalho();
    LayoutBand(header_band, *header, 0);
  }
  LayoutNote(band, kNoMovement);
  composer.AddNotePage(header_band, band, true);
}

void TReportEngine::Impl::Render() {
  if (outputs->Empty()) return;
  if (spool->PageCount() == 0) {
    LayoutNote(band, kNothingToPrint);
    composer.AddNotePage(PageDisplay(), band, false);
  }
  outputs->Render(*spool, composer.Companies());
}

void EngineHeaderHost::HeaderPrepared(int codigo, TnCabecalhoRelatorio& header) {
  engine_.CompanyHeaderPrepared(codigo, header);
}

void EngineHeaderHost::HeaderReleased(TnCabecalhoRelatorio& header) {
  engine_.CompanyHeaderReleased(header);
}

TReportEngine::TReportEngine(report::TReportTemplate report_template, TDataSet& empresas,
                             TReportEngineSettings settings)
    : impl_(std::make_unique<Impl>(*this, std::move(report_template), empresas,
                                   std::move(settings))) {}

// Outputs not committed by Finish are removed by their AtomicFile.
TReportEngine::~TReportEngine() {
  impl_->dialog.OnEditorState = nullptr;
}

void TReportEngine::Finish() {
  Seal();
  Commit();
}

void TReportEngine::Seal() {
  Impl& d = *impl_;
  d.CheckRunning();
  d.finished = true;
  if (d.page_open) d.ClosePage();
  d.composer.Finish();
  if (!d.settings.KeepPages.empty()) {
    d.spool->Flush();
    WriteKeptCompanies(KeptCompaniesFile(d.settings.KeepPages), d.composer.Companies());
    // A text kept by an earlier engine of the same file is not these pages' text.
    std::error_code ignored;
    std::filesystem::remove(KeptTextFile(d.settings.KeepPages), ignored);
    if (d.settings.KeepText) WriteKeptText(KeptTextFile(d.settings.KeepPages), *d.spool);
  }
  d.Render();
  // Every file is written out before the first is put in place: a write that fails (a full
  // disk) leaves all the earlier files as they were, not some replaced and some not.
  for (AtomicFile* file : d.Files()) file->Seal();
}

void TReportEngine::Commit() {
  CommitTogether(impl_->Files());
}

int TReportEngine::PageCount() const {
  return impl_->composer.PageCount();
}

std::vector<TWrittenFile> TReportEngine::WrittenFiles() const {
  std::vector<TWrittenFile> files;
  for (const report::WrittenFile& file : impl_->outputs->Written()) {
    files.push_back({file.Path, file.Pages, file.Sheet, file.Rows, file.Sheets});
  }
  return files;
}

std::vector<TCompanyPrinted> TReportEngine::CompaniesPrinted() const {
  std::vector<TCompanyPrinted> companies;
  for (const report::CompanyPages& pages : impl_->composer.Companies()) {
    if (pages.Company) companies.push_back({*pages.Company, pages.Movement});
  }
  return companies;
}

void TReportEngine::AppendKeptPages(const std::filesystem::path& pages) {
  Impl& d = *impl_;
  d.CheckRunning();
  if (d.page_open) d.ClosePage();
  const std::vector<report::CompanyPages> companies = ReadKeptCompanies(KeptCompaniesFile(pages));
  d.composer.Finish();
  int count = 0;
  for (const report::CompanyPages& company : companies) count += company.PageCount;
  const std::filesystem::path text = KeptTextFile(pages);
  d.spool->AppendFile(pages, count, std::filesystem::exists(text) ? text : std::filesystem::path());
  d.composer.AppendPages(count, companies);
}

void TReportEngine::CompanyHeaderPrepared(int codigo, TnCabecalhoRelatorio& header) {
  Impl& d = *impl_;
  d.header_object = &header;
  d.company = codigo;
  d.company_printed = false;
  d.composer.BeginCompany(codigo);
}

void TReportEngine::CompanyHeaderReleased(TnCabecalhoRelatorio& header) {
  Impl& d = *impl_;
  if (d.header_object != &header) return;
  d.header_object = nullptr;
  d.company.reset();
}

const report::TReportTemplate& TReportEngine::Template() const {
  return impl_->tmpl;
}

TDateTime TReportEngine::Emissao() const {
  return impl_->settings.Emissao;
}

std::optional<TCompanyInfo> TReportEngine::LookupCompany(int codigo) const {
  if (!impl_->settings.LookupCompany) return std::nullopt;
  return impl_->settings.LookupCompany(codigo);
}

void TReportEngine::SetHostParam(std::string_view name, std::string_view value) {
  impl_->params.Set(name, value, true);
}

IPageHeaderHost* TReportEngine::PageHeaderHost() {
  return &impl_->header_host;
}

void TReportEngine::RepPrintSection(int number) {
  Impl& d = *impl_;
  if (d.trace) d.trace->Print(number);
  d.CheckRunning();
  if (FaultInjected(TFaultSite::RepPrintSection)) {
    throw Exception(FaultMessage(TFaultSite::RepPrintSection));
  }
  const Section* section = d.FindSection(number);
  if (section == nullptr) d.RaiseUnknown(fmt::format("A seção {}", number));
  const int page_before = d.page_number;
  if (!d.page_open) {
    d.OpenPage();
  } else if (number != kPageHeader && !d.Fits(*section)) {
    if (d.trace) d.trace->PageBreak(d.page_number);
    d.ClosePage();
    d.OpenPage();
  }
  if (number == kPageHeader) {
    d.composer.EnsurePageOpen();
    return;
  }
  // A blank separator the plug-in left out only because its page was full: on paper the page
  // may go on, and then the blank belongs there (at the top of a page it is dropped).
  if (d.skipped != nullptr && d.page_number != page_before) {
    d.composer.Add(d.skipped_band, *d.skipped->Band);
  }
  d.skipped = nullptr;
  d.Announce(number);
  const report::BandTraits traits = d.LayoutBand(d.band, *section, 0);
  d.composer.Add(d.band, *section->Band, traits);
  d.cursor += section->Band->Height;
  d.company_printed = true;
}

bool TReportEngine::CanPrintSection(int number) {
  Impl& d = *impl_;
  const Section* section = d.FindSection(number);
  const bool result = section != nullptr && d.page_open && !d.finished && d.Fits(*section);
  if (d.trace) d.trace->CanPrint(number, result);
  d.skipped = nullptr;
  if (section != nullptr && d.page_open && !d.finished && !result && number != kPageHeader) {
    d.LayoutBand(d.skipped_band, *section, 0);
    if (d.skipped_band.Bands()[0].RunCount == 0 && d.skipped_band.Bands()[0].RuleCount == 0) {
      d.skipped = section;
    }
  }
  return result;
}

TnrwLabel& TReportEngine::LabelByName(std::string_view name) {
  return impl_->Object(name);
}

void TReportEngine::SetObjCaption(std::string_view name, std::string_view caption) {
  Impl& d = *impl_;
  if (d.trace) d.trace->Caption(name, caption);
  d.Object(name).SetCaption(caption);
}

// The plug-in reports progress after each company: a company it printed nothing for since its
// header was prepared gets its page without movement here.
void TReportEngine::CSLShowProgress(int done, int total) {
  Impl& d = *impl_;
  if (d.trace) d.trace->Progress(done, total);
  if (d.company && !d.company_printed && d.header_object != nullptr && !d.finished) {
    d.PrintNoMovementPage();
  }
  d.company.reset();
  if (d.settings.OnProgress) d.settings.OnProgress(done, total);
}

TSectionEvent& TReportEngine::OnBeforeSection() {
  return impl_->on_before_section;
}

TnpqPowerParam& TReportEngine::GetParams() {
  return impl_->dialog;
}

TDataSet& TReportEngine::Empresas() {
  return impl_->empresas;
}

bool TReportEngine::FindPrintParam(std::string_view name, std::string& value) const {
  return impl_->params.Find(name, value);
}

void TReportEngine::SetPrintParam(std::string_view name, std::string_view value) {
  Impl& d = *impl_;
  if (d.trace) d.trace->Param(name, value);
  d.params.Set(name, value);
}

void TReportEngine::EndOfPage() {
  Impl& d = *impl_;
  if (d.trace) d.trace->EndPage();
  d.CheckRunning();
  if (FaultInjected(TFaultSite::RepEndOfPage))
    throw Exception(FaultMessage(TFaultSite::RepEndOfPage));
  if (d.page_open) d.ClosePage();
  d.skipped = nullptr;
  d.composer.EndPage();
}

}  // namespace nrw
