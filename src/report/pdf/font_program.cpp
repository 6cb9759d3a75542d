// The font program of this build (NRW_PDF_FONTS): HarfBuzz's, or the system's own TrueType
// reader where HarfBuzz is not built.
#include "report/pdf/font_program.h"

#if NRW_PDF_FONTS_HARFBUZZ
#include "report/pdf/hb_font_program.h"
#else
#include "report/pdf/truetype_font_program.h"
#endif

namespace nrw::report {

std::unique_ptr<FontProgram> LoadFontProgram(const std::filesystem::path& file) {
#if NRW_PDF_FONTS_HARFBUZZ
  return LoadHarfBuzzFontProgram(file);
#else
  return LoadTrueTypeFontProgram(file);
#endif
}

}  // namespace nrw::report
