#include "nrw/report/nrw_base_dll.h"

#include "nrw/services/power_param.h"

namespace nrw {

TnrwBaseDll::TnrwBaseDll(TnrwReport& report) : report_(report), empresas_(report.Empresas()) {}

TnrwBaseDll::~TnrwBaseDll() = default;

// The base slots do nothing: a report overrides the ones it needs.
std::string TnrwBaseDll::Versao() {
  return "";
}
void TnrwBaseDll::CriarListaSectionsParaZebrar() {}
void TnrwBaseDll::CriarListaSectionsTrocaCor() {}
void TnrwBaseDll::RepInterno(TnDMReport* /*dm_report*/) {}
void TnrwBaseDll::ImprimirInterno() {}
void TnrwBaseDll::DoParamChange(TObject* /*sender*/, TnpqParamItem& /*param*/) {}
void TnrwBaseDll::DoParamEnter(TObject* /*sender*/, TnpqParamItem& /*param*/) {}
void TnrwBaseDll::DoParamExit(TObject* /*sender*/, TnpqParamItem& /*param*/) {}
void TnrwBaseDll::DoZebradoBeforeSection(TObject* /*sender*/, int /*section*/) {}
void TnrwBaseDll::DepoisConfigurar(TWinControl* /*control*/) {}
void TnrwBaseDll::AntesConfigurar(TWinControl* /*control*/) {}

std::string TnrwBaseDll::RepParam(std::string_view name) const {
  std::string value;
  if (report_.FindPrintParam(name, value)) return value;
  if (const TnpqParamItem* item = report_.GetParams().FindParam(name)) return item->AsString();
  return {};
}

void TnrwBaseDll::RepParam(std::string_view name, std::string_view value) {
  report_.SetPrintParam(name, value);
}

void TnrwBaseDll::RepEndOfPage(bool end_page) {
  if (end_page) report_.EndOfPage();
}

}  // namespace nrw
