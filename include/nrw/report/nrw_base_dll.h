// TnrwBaseDll: base class of a report plug-in's report object, and the class reference that a
// plug-in registers. Implemented by the platform (report/nrw_base_dll.cpp).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nrw/report/nrw_report.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/object.h"

// Marks a plug-in's two entry points (Imprimir, ClassDll) as the only functions it exports: a
// DLL export on Windows, default visibility in a library built with hidden symbols elsewhere.
#ifdef _WIN32
#define NRW_PLUGIN_ENTRY __declspec(dllexport)
#else
#define NRW_PLUGIN_ENTRY __attribute__((visibility("default")))
#endif

namespace nrw {

class TDataSet;
class TnpqParamItem;
class TnDMReport;   // the host's report data module; plug-ins of this kind do not use it
class TWinControl;  // a dialog window control; there are no windows here

class NRW_API TnrwBaseDll : public TObject {
 public:
  explicit TnrwBaseDll(TnrwReport& report);
  ~TnrwBaseDll() override;
  TnrwBaseDll(const TnrwBaseDll&) = delete;
  TnrwBaseDll& operator=(const TnrwBaseDll&) = delete;

  // Virtual slots, in the order the host calls them by. The base versions do nothing.
  virtual std::string Versao();
  virtual void CriarListaSectionsParaZebrar();
  virtual void CriarListaSectionsTrocaCor();
  virtual void RepInterno(TnDMReport* dm_report);
  virtual void ImprimirInterno();
  virtual void DoParamChange(TObject* sender, TnpqParamItem& param);
  virtual void DoParamEnter(TObject* sender, TnpqParamItem& param);
  virtual void DoParamExit(TObject* sender, TnpqParamItem& param);
  virtual void DoZebradoBeforeSection(TObject* sender, int section);
  virtual void DepoisConfigurar(TWinControl* control);
  virtual void AntesConfigurar(TWinControl* control);

  TnrwReport& Report() const { return report_; }
  TDataSet& Empresas() const { return empresas_; }

  // A print parameter when one is set, else the dialog field's value as text ("" if neither).
  std::string RepParam(std::string_view name) const;
  void RepParam(std::string_view name, std::string_view value);  // sets a print parameter
  void RepEndOfPage(bool end_page);

 private:
  TnrwReport& report_;
  TDataSet& empresas_;
};

// A class reference: the report class's name and its constructor.
struct NRW_API TnrwBaseDllClass {
  const char* ClassName;
  std::unique_ptr<TnrwBaseDll> (*Create)(TnrwReport& report);
};

}  // namespace nrw
