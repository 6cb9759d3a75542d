// The host process as the system presents it: where its executable is, its command line as
// UTF-8, and a console that shows UTF-8. On POSIX these are what the process already has; on
// Windows the command line comes from the wide API (the narrow argv is in the code page) and
// the console is switched to UTF-8 output.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nrw::nrwhost {

// The running executable; empty when the system does not tell.
std::filesystem::path ExecutablePath();

// The arguments, program name first, as UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the UTF-8 text the host writes.
void UseUtf8Console();

}  // namespace nrw::nrwhost
