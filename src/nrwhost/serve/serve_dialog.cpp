#include "nrwhost/serve/serve_dialog.h"

#include <fmt/format.h>

#include "nrw/report/engine.h"
#include "nrw/rtl/low_memory.h"
#include "nrwhost/companies.h"
#include "nrwhost/emission_time.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

TDialogService::TDialogService(const std::filesystem::path& plugin,
                               report::TReportTemplate report_template, std::string now)
    : plugin_(plugin), template_(std::move(report_template)), now_(std::move(now)) {
  plugin_.ClassDll();  // a plug-in without its report class fails now, not at the first change
  EmissionFor(now_);   // and a --now that is no date and time, now
}

std::vector<TDialogValue> TDialogService::Accepted(const std::vector<TTypedValue>& typed) const {
  std::vector<std::string> texts;
  texts.reserve(typed.size());
  for (const auto& [name, value] : typed) {
    // A name holding '=' would move the split of NAME=VALUE: it is no field name anyway.
    if (name.empty() || name.find('=') != std::string::npos) {
      throw EUsage(fmt::format("parâmetro desconhecido: '{}'", name));
    }
    texts.push_back(name + "=" + value);
  }
  return AcceptedDialogValues(template_, texts);
}

template <class Read>
auto TDialogService::Played(const std::vector<TDialogValue>& changes, Read read) {
  const std::lock_guard lock(mutex_);
  const auto empresas = NoCompanies();
  TReportEngineSettings settings;
  settings.Emissao = EmissionFor(now_);
  const auto engine = AsUsage([&] {
    return MakeLow<TReportEngine>(report::TReportTemplate(template_), *empresas, settings);
  });
  try {
    PlayDialogChanges(plugin_.ClassDll(), *engine, changes);
    return read(*engine);
  } catch (const std::exception& error) {
    throw EReportFailed(error.what());
  } catch (...) {
    throw EReportFailed("O diálogo falhou com um erro desconhecido.");
  }
}

std::vector<TDialogFieldState> TDialogService::Play(const std::vector<TDialogValue>& changes) {
  return Played(changes,
                [](TReportEngine& engine) { return DialogFieldStates(engine.GetParams()); });
}

TDialogOpening TDialogService::Open() {
  return Played({}, [](TReportEngine& engine) {
    return TDialogOpening{engine.Template(), DialogFieldStates(engine.GetParams())};
  });
}

}  // namespace nrw::nrwhost
