#include "nrwhost/dialog_command.h"

#include <memory>
#include <utility>
#include <vector>

#include "nrw/report/engine.h"
#include "nrw/report/nrw_base_dll.h"
#include "nrw/rtl/low_memory.h"
#include "nrw/services/power_param.h"
#include "nrwhost/companies.h"
#include "nrwhost/dialog_play.h"
#include "nrwhost/dialog_table.h"
#include "nrwhost/dialog_values.h"
#include "nrwhost/emission_time.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/plugin_library.h"
#include "nrwhost/report_setup.h"
#include "nrwhost/tax_kind_choices.h"

namespace nrw::nrwhost {
namespace {

TReportEngineSettings DialogSettings(const TDialogOptions& options) {
  TReportEngineSettings settings;
  settings.Trace = options.Trace;
  settings.Emissao = EmissionFor(options.Now);
  return settings;
}

}  // namespace

void RunDialog(const TDialogOptions& options, std::ostream& out) {
  const TPluginLibrary plugin(PluginPathFor(options.Plugin));
  const TnrwBaseDllClass& classe = plugin.ClassDll();
  report::TReportTemplate report_template = LoadTemplate(TemplatePathFor(options.Template));
  OfferTaxKinds(report_template, BookTaxKinds(options.Database));
  const std::vector<TDialogValue> values = AcceptedDialogValues(report_template, options.Params);
  const auto empresas = NoCompanies();
  const auto engine = AsUsage([&] {
    return MakeLow<TReportEngine>(std::move(report_template), *empresas, DialogSettings(options));
  });

  try {
    PlayDialogChanges(classe, *engine, values);
    engine->Finish();
  } catch (const std::exception& error) {
    throw EReportFailed(error.what());
  } catch (...) {
    throw EReportFailed("O diálogo falhou com um erro desconhecido.");
  }
  PrintDialogFields(engine->Template(), engine->GetParams(), out);
}

}  // namespace nrw::nrwhost
