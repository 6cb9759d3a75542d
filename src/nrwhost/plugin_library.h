// TPluginLibrary: a report plug-in loaded (TSharedLibrary) for the lifetime of the object, with its
// two entry points looked up. Everything the plug-in creates (report objects, section events)
// must be gone before the library is destroyed.
//
// Opening raises EUsage naming the path when the file is missing, is no whole shared library
// (library_file.h: checked before the loader maps it), is no loadable library (with the
// loader's message), or lacks Imprimir or ClassDll.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "nrw/report/nrw_base_dll.h"
#include "nrwhost/shared_library.h"

namespace nrw::nrwhost {

class TPluginLibrary {
 public:
  explicit TPluginLibrary(const std::filesystem::path& path);
  ~TPluginLibrary();
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  // The entry points; a failure of the report passes as the exception the plug-in raised.
  void Imprimir(int32_t endereco) const;
  // The registered report class; EUsage when the plug-in registered none.
  const TnrwBaseDllClass& ClassDll() const;

 private:
  using ImprimirEntry = void (*)(int32_t);
  using ClassDllEntry = const TnrwBaseDllClass* (*)();

  void* Symbol(const char* name) const;

  std::filesystem::path path_;
  std::unique_ptr<TSharedLibrary> library_;
  ImprimirEntry imprimir_ = nullptr;
  ClassDllEntry class_dll_ = nullptr;
};

}  // namespace nrw::nrwhost
