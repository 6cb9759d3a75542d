#include "report/engine.h"

#include <fmt/format.h>

#include <unordered_map>

#include "host/exceptions.h"
#include "host/power_param.h"
#include "report/atomic_file.h"
#include "report/call_trace.h"
#include "report/csv_renderer.h"
#include "report/name_key.h"
#include "report/page_display.h"
#include "report/page_spool.h"
#if NRW_WITH_PDF
#include "report/pdf_renderer.h"
#endif
#include "report/print_params.h"
#include "report/report_label.h"
#include "report/text_renderer.h"
#if NRW_WITH_XLSX
#include "report/xlsx_renderer.h"
#endif

namespace nrw {

using report::BandDisplay;
using report::CallTrace;
using report::PageDisplay;
using report::PageRenderer;
using report::PageSpool;
using report::PrintParams;
using report::ReportLabel;
using report::TemplateBand;
using report::TextRun;

namespace {

constexpr int kPageHeader = 1;
constexpr std::string_view kNothingToPrint = "Nenhum dado para imprimir.";
// Bands are placed in float points; a band that ends within this of the limit still fits.
constexpr double kFitSlack = 0.01;

enum class OutputKind { Pdf, Text, Xlsx, Csv };

OutputKind KindOf(const std::filesystem::path& path) {
  const std::string extension = report::FoldName(path.extension().string());
  if (extension == ".pdf") {
    // A build without PDF (Windows, for now) says so before anything is written.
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
  throw Exception(
      fmt::format("Formato de saída desconhecido: '{}' (use um arquivo .pdf, .txt, .xlsx ou .csv)",
                  path.string()));
}

// A spreadsheet lays the lines out by the template's "sheet" entry: without it the run would
// fail only at its end.
void CheckSheetLayout(const report::TReportTemplate& report_template,
                      const std::filesystem::path& path) {
  if (report_template.Sheet) return;
  throw Exception(fmt::format(
      "O modelo de relatório '{}' não diz como montar uma planilha (falta 'sheet'): não é "
      "possível gravar '{}'.",
      report_template.Source, path.string()));
}

// "2026-03-15T10:30:00", the form PDF metadata takes.
[[maybe_unused]] std::string IsoDateTime(TDateTime value) {
  std::string iso = DateToISO(value);
  if (iso.size() == 10) iso += " 00:00:00";
  iso[10] = 'T';
  return iso;
}

struct Output {
  OutputKind Kind;
  std::unique_ptr<AtomicFile> File;
  std::unique_ptr<PageRenderer> Renderer;  // refers to File: declared after it
};

// A template section as the engine runs it: its band and its objects in template order.
struct Section {
  const TemplateBand* Band = nullptr;
  std::vector<ReportLabel*> Objects;
};

}  // namespace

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
  void LayoutBand(const Section& section, double top);
  void LayoutNotePage();
  void Render();

  TReportEngine& self;
  report::TReportTemplate tmpl;
  TDataSet& empresas;
  TReportEngineSettings settings;
  TnpqPowerParam dialog;
  PrintParams params{dialog};
  std::unique_ptr<CallTrace> trace;
  std::vector<Output> outputs;
  TSectionEvent on_before_section;
  EngineHeaderHost header_host{self};

  std::vector<std::unique_ptr<ReportLabel>> labels;
  report::NameMap<ReportLabel*> by_name;
  std::unordered_map<int, Section> sections;
  Section footer;
  const Section* header = nullptr;

  PageSpool spool;
  PageDisplay page;
  bool page_open = false;
  double cursor = 0;
  bool finished = false;
};

TReportEngine::Impl::Impl(TReportEngine& owner, report::TReportTemplate&& report_template,
                          TDataSet& companies, TReportEngineSettings&& engine_settings)
    : self(owner),
      tmpl(std::move(report_template)),
      empresas(companies),
      settings(std::move(engine_settings)) {
  for (const std::filesystem::path& path : settings.Outputs) {
    const OutputKind kind = KindOf(path);
    if (kind == OutputKind::Xlsx || kind == OutputKind::Csv) CheckSheetLayout(tmpl, path);
    outputs.push_back(Output{kind, std::make_unique<AtomicFile>(path), nullptr});
  }
  if (!settings.Trace.empty()) trace = std::make_unique<CallTrace>(settings.Trace);

  report::AddDialogFields(tmpl, dialog);
  dialog.OnEditorState = [this](std::string_view op, const std::string& name, bool value) {
    if (trace) trace->EditorState(op, name, value);
  };

  const auto add_objects = [this](const TemplateBand& band, Section& section) {
    section.Band = &band;
    for (const report::TemplateObject& object : band.Objects) {
      labels.push_back(std::make_unique<ReportLabel>(object, params, trace.get()));
      section.Objects.push_back(labels.back().get());
      if (!object.Name.empty()) by_name.Insert(object.Name, labels.back().get());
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

void TReportEngine::Impl::LayoutBand(const Section& section, double top) {
  const int number = page.Number;
  page.BeginBand(section.Band->Number, static_cast<float>(top),
                 static_cast<float>(section.Band->Height));
  for (const report::TemplateRule& rule : section.Band->Rules) {
    page.AddRule({static_cast<float>(rule.Left), static_cast<float>(rule.Top),
                  static_cast<float>(rule.Width), static_cast<float>(rule.Thickness)});
  }
  for (size_t i = 0; i < section.Objects.size(); ++i) {
    TextRun& run = page.NewRun();
    if (section.Objects[i]->MakeRun(params, number, run)) {
      run.Object = static_cast<uint32_t>(i + 1);
    } else {
      page.DropRun();
    }
  }
}

// The page is open before its header is announced, so that whatever the section event prints
// goes on this page instead of opening another.
void TReportEngine::Impl::OpenPage() {
  page.Clear();
  page.Number = spool.PageCount() + 1;
  page_open = true;
  cursor = tmpl.BodyTop();
  if (header == nullptr) return;
  if (trace) trace->PageHeader(page.Number);
  Announce(kPageHeader);
  LayoutBand(*header, cursor);
  cursor += header->Band->Height;
}

void TReportEngine::Impl::ClosePage() {
  if (footer.Band != nullptr) LayoutBand(footer, tmpl.BodyBottom());
  spool.Write(page);
  page.Clear();
  page_open = false;
}

void TReportEngine::Impl::LayoutNotePage() {
  page.Clear();
  page.Number = 1;
  const double height = tmpl.Fonts.front().Size * 1.5;
  page.BeginBand(0, static_cast<float>(tmpl.BodyTop()), static_cast<float>(height));
  TextRun& note = page.NewRun();
  note.Width = static_cast<float>(tmpl.ContentWidth());
  note.Align = report::TextAlign::Center;
  note.Text = kNothingToPrint;
  ClosePage();
}

void TReportEngine::Impl::Render() {
  if (outputs.empty() && settings.Renderers.empty()) return;
  if (spool.PageCount() == 0) LayoutNotePage();
  const int count = spool.PageCount();
  std::vector<PageRenderer*> renderers = settings.Renderers;
  for (Output& output : outputs) {
    switch (output.Kind) {
      case OutputKind::Pdf:
#if NRW_WITH_PDF
        output.Renderer = std::make_unique<report::PdfRenderer>(
            *output.File, tmpl, report::PdfMetadata{tmpl.Title, IsoDateTime(settings.Emissao)},
            settings.PdfThreads);
#endif
        break;
      case OutputKind::Text:
        output.Renderer = std::make_unique<report::TextRenderer>(*output.File);
        break;
      case OutputKind::Xlsx:
#if NRW_WITH_XLSX
        output.Renderer =
            std::make_unique<report::XlsxRenderer>(*output.File, tmpl, settings.Emissao);
#endif
        break;
      case OutputKind::Csv:
        output.Renderer = std::make_unique<report::CsvRenderer>(*output.File, tmpl);
        break;
    }
    renderers.push_back(output.Renderer.get());
  }
  for (PageRenderer* renderer : renderers) renderer->Begin(count);
  spool.Rewind();
  std::string record;
  PageDisplay spooled;
  while (spool.ReadRecord(record)) {
    bool decoded = false;
    for (PageRenderer* renderer : renderers) {
      if (renderer->TakesRecords()) {
        renderer->RenderRecord(record);
        continue;
      }
      if (!decoded) report::DecodePage(record, spooled);
      decoded = true;
      renderer->RenderPage(spooled);
    }
  }
  for (PageRenderer* renderer : renderers) renderer->End();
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
  Impl& d = *impl_;
  d.CheckRunning();
  d.finished = true;
  if (d.page_open) d.ClosePage();
  d.Render();
  for (Output& output : d.outputs) output.File->Commit();
  if (d.trace) d.trace->Commit();
}

int TReportEngine::PageCount() const {
  return impl_->spool.PageCount();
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
  const Section* section = d.FindSection(number);
  if (section == nullptr) d.RaiseUnknown(fmt::format("A seção {}", number));
  if (!d.page_open) {
    d.OpenPage();
  } else if (number != kPageHeader && !d.Fits(*section)) {
    if (d.trace) d.trace->PageBreak(d.page.Number);
    d.ClosePage();
    d.OpenPage();
  }
  if (number == kPageHeader) return;
  d.Announce(number);
  d.LayoutBand(*section, d.cursor);
  d.cursor += section->Band->Height;
}

bool TReportEngine::CanPrintSection(int number) {
  Impl& d = *impl_;
  const Section* section = d.FindSection(number);
  const bool result = section != nullptr && d.page_open && !d.finished && d.Fits(*section);
  if (d.trace) d.trace->CanPrint(number, result);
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

void TReportEngine::CSLShowProgress(int done, int total) {
  Impl& d = *impl_;
  if (d.trace) d.trace->Progress(done, total);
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
  if (d.page_open) d.ClosePage();
}

}  // namespace nrw
