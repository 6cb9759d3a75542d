// TnDMPowerParam and the registry of data-module classes.
//
// Module classes join the registry from their own translation units at load time, so the
// registry lives in a function-local static (initialised on first use, whatever the order of
// static initialisation). Class names match without regard to case.

#include "nrw/services/dm_power_param.h"

#include <fmt/format.h>

#include <atomic>
#include <unordered_map>

#include "nrw/data/dataset.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

using TRegistry = std::unordered_map<std::string, TDMFactory, TextHashNoCase, TextEqualNoCase>;

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

std::atomic<bool>& UsaFireDACPadraoFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace

TnDMPowerParam::TnDMPowerParam(std::string name) : TComponent(std::move(name)) {
  usa_firedac_ = UsaFireDACPadrao();
}

TnDMPowerParam::~TnDMPowerParam() = default;

void TnDMPowerParam::Processar() {}

void TnDMPowerParam::AtualizarIndice(TDataSet& dataset, std::string_view index_field_names) {
  dataset.SetIndexFieldNames(index_field_names);
}

void RegistrarClasseDM(std::string class_name, TDMFactory factory) {
  Registry().insert_or_assign(std::move(class_name), std::move(factory));
}

std::unique_ptr<TComponent> CriarDMNovo(std::string_view class_name, const TDMAction& action) {
  if (FaultInjected(TFaultSite::CriarDMNovo))
    throw Exception(FaultMessage(TFaultSite::CriarDMNovo));
  const auto found = Registry().find(class_name);
  if (found == Registry().end() || !found->second) {
    throw Exception(fmt::format("Classe de módulo de dados não registrada: {}", class_name));
  }
  std::unique_ptr<TComponent> module = found->second();
  if (action) action(*module);
  return module;
}

void SetUsaFireDACPadrao(bool value) {
  UsaFireDACPadraoFlag() = value;
}

bool UsaFireDACPadrao() {
  return UsaFireDACPadraoFlag();
}

}  // namespace nrw
