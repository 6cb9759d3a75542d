// Where a template's fonts are read from. A family's files are named after it without blanks,
// "-Bold" for the bold face, ".ttf": "DejaVu Sans" bold is DejaVuSans-Bold.ttf. They are
// looked for in NRW_FONT_DIR when it is set, then in the system's font folders and their
// subfolders (/usr/share/fonts, /usr/local/share/fonts).
#pragma once

#include <filesystem>
#include <string>

namespace nrw::report {

std::string FontFileName(const std::string& family, bool bold);

// Exception naming the font and the folders searched when no file is found.
std::filesystem::path FindFontFile(const std::string& family, bool bold);

}  // namespace nrw::report
