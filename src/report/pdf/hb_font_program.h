// The FontProgram of HarfBuzz: hb-ot reads the metrics and the character map, hb-subset writes
// the subsets. The default of builds that have HarfBuzz; the reference the system's own
// TrueType reader is tested against.
#pragma once

#include <filesystem>
#include <memory>

#include "report/pdf/font_program.h"

namespace nrw::report {

std::unique_ptr<FontProgram> LoadHarfBuzzFontProgram(const std::filesystem::path& file);

}  // namespace nrw::report
