// Where a template's fonts are read from. A family's files are named after it without blanks,
// "-Bold" for the bold face, ".ttf": "DejaVu Sans" bold is DejaVuSans-Bold.ttf. They are
// looked for in the folders of FontFolders() (NRW_FONT_DIR, then the system's: see
// font_folders.h) and their subfolders.
#pragma once

#include <filesystem>
#include <string>

namespace nrw::report {

std::string FontFileName(const std::string& family, bool bold);

// Exception naming the font and the folders searched when no file is found.
std::filesystem::path FindFontFile(const std::string& family, bool bold);

}  // namespace nrw::report
