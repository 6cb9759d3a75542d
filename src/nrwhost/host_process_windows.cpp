#include "nrw/rtl/windows_api.h"
// After windows.h:
#include <shellapi.h>

#include "nrwhost/host_process.h"

namespace nrw::nrwhost {

std::filesystem::path ExecutablePath() {
  return ExecutableFile();
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

void UseUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace nrw::nrwhost
