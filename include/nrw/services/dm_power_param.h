// TnDMPowerParam: a data module with a parameter set, tables found by component name, a compute
// operation and a table-kind flag. Data modules are created by class name (CriarDMNovo) from a
// registry that each module class joins at load time. Implemented by services/dm_power_param.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nrw/data/component.h"
#include "nrw/rtl/export.h"
#include "nrw/services/power_param.h"

namespace nrw {

class TDataSet;

class NRW_API TnDMPowerParam : public TComponent {
 public:
  explicit TnDMPowerParam(std::string name);
  ~TnDMPowerParam() override;

  TnpqPowerParam& Params() { return params_; }
  TnpqParamItem& Param(std::string_view name) { return params_.Param(name); }

  // Refills the module's tables for its current parameters.
  virtual void Processar();

  // The tax rows and the documents; null until the first Processar.
  virtual TDataSet* Imposto() const { return nullptr; }
  virtual TDataSet* DocFiscal() const { return nullptr; }

  // True: tax rows and documents are FireDAC tables (FDTSQLite); false: in-memory client
  // datasets (CDSM). The named tables are always in-memory client datasets.
  bool UsaFireDAC() const { return usa_firedac_; }
  void SetUsaFireDAC(bool value) { usa_firedac_ = value; }

  // Gives one of the module's tables a new order.
  void AtualizarIndice(TDataSet& dataset, std::string_view index_field_names);

 private:
  TnpqPowerParam params_;
  bool usa_firedac_ = false;
};

using TDMFactory = std::function<std::unique_ptr<TComponent>()>;
using TDMAction = std::function<void(TComponent&)>;

// Registers a data-module class under its name; a second registration of a name replaces it.
NRW_API void RegistrarClasseDM(std::string class_name, TDMFactory factory);
// Creates a module of a registered class (Exception naming the class when unknown) and runs the
// action on it, when one is given.
NRW_API std::unique_ptr<TComponent> CriarDMNovo(std::string_view class_name,
                                                const TDMAction& action = {});

// The table-kind default of new provider modules: a host setting (nrwhost --tables).
NRW_API void SetUsaFireDACPadrao(bool value);
NRW_API bool UsaFireDACPadrao();

}  // namespace nrw
