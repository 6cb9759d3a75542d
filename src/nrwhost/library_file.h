// The check a plug-in file passes before the loader maps it: the file is a shared library of the
// platform's format (ELF on POSIX, PE on Windows) and holds every byte its headers describe. The
// loader maps a file by those headers; a copy cut short (an interrupted download or copy) is
// mapped past its end, and the first touch of a missing page ends the process with SIGBUS
// instead of an error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nrw::nrwhost {

enum class TLibraryFormat { Elf, Pe };

// The format this build loads.
TLibraryFormat NativeLibraryFormat();

// Empty when `bytes` (a whole file) is a complete library of `format`; else why not, in the
// user's words.
std::string LibraryFileProblem(std::string_view bytes, TLibraryFormat format);

// The same for a file; a file that cannot be read says so.
std::string LibraryFileProblem(const std::filesystem::path& path);

}  // namespace nrw::nrwhost
