// A plug-in with both entry points whose ClassDll registers no report class: its Imprimir does
// nothing, so a host that called it would print an empty report.
#include <cstdint>

#include "nrw/report/nrw_base_dll.h"

extern "C" __attribute__((visibility("default"))) void Imprimir(int32_t /*endereco*/) {}

extern "C" __attribute__((visibility("default"))) const nrw::TnrwBaseDllClass* ClassDll() {
  return nullptr;
}
