// The plug-in's exported entry points and the registry of its report class.
//
// Imprimir(AEndereco) receives the host's report object as a 32-bit signed address, checks it
// against the platform's registry of live objects before touching it, creates the registered
// report object for it, runs it and frees it on every path. ClassDll hands out the class.
#pragma once

#include <cstdint>

#include "nrw/report/nrw_base_dll.h"

extern "C" {
NRW_PLUGIN_ENTRY void Imprimir(int32_t AEndereco);
NRW_PLUGIN_ENTRY const nrw::TnrwBaseDllClass* ClassDll();
}

namespace nrw::plugin {

// The registered report class: none until the report unit registers itself at load.
const TnrwBaseDllClass* FClassDll();
void RegistrarClassDll(const TnrwBaseDllClass* classe);

}  // namespace nrw::plugin
