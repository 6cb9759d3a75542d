// The folders a template's font files are looked for in, in this order: NRW_FONT_DIR when it
// is set, then the system's. POSIX: /usr/share/fonts, /usr/local/share/fonts. Windows, which
// has no DejaVu of its own: share\nrw\fonts beside the program's folder (the build and the
// install put the fonts there), then the Windows fonts folder.
#pragma once

#include <filesystem>
#include <vector>

namespace nrw::report {

std::vector<std::filesystem::path> FontFolders();

}  // namespace nrw::report
