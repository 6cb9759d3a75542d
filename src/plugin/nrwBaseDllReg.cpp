#include "plugin/nrwBaseDllReg.h"

#include <memory>
#include <string>

#include "nrw/report/nrw_report.h"
#include "nrw/rtl/low_memory.h"
#include "nrw/rtl/number_format.h"
#include "nrw/rtl/object.h"

namespace nrw::plugin {
namespace {

// Written once while the library loads, read afterwards.
constinit const TnrwBaseDllClass* registeredClass = nullptr;

// The report object at the address, or null. The address is looked up in the registry of live
// objects first, so a value that points nowhere (or to a freed object) is never dereferenced.
TnrwReport* RelatorioNoEndereco(int32_t endereco) {
  return dynamic_cast<TnrwReport*>(FindLiveObject(Int32ToAddress(endereco)));
}

}  // namespace

const TnrwBaseDllClass* FClassDll() {
  return registeredClass;
}
void RegistrarClassDll(const TnrwBaseDllClass* classe) {
  registeredClass = classe;
}

}  // namespace nrw::plugin

extern "C" void Imprimir(int32_t AEndereco) {
  using namespace nrw;
  TnrwReport* relatorio = plugin::RelatorioNoEndereco(AEndereco);
  if (relatorio == nullptr) {
    throw Exception("Erro: Endereço: " + IntToHex(AEndereco, 8) + " nao é de relatório.");
  }
  const TnrwBaseDllClass* classe = plugin::FClassDll();
  if (classe == nullptr) throw Exception("FClassDll está nil.");
  const std::unique_ptr<TnrwBaseDll> objeto = classe->Create(*relatorio);
  objeto->ImprimirInterno();
}

extern "C" const nrw::TnrwBaseDllClass* ClassDll() {
  return nrw::plugin::FClassDll();
}
