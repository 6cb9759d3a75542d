// The FontProgram that needs no font library: reads the TrueType tables the PDF writer uses
// ('head', 'hhea', 'maxp', 'hmtx', 'cmap', 'loca', 'glyf'; 'OS/2', 'post' and 'name' for the
// metrics and the PostScript name when present) and writes subsets of its own. It is the font
// program of builds without HarfBuzz (Windows); elsewhere it is built and tested beside the
// HarfBuzz one, which it matches glyph for glyph.
//
// A subset keeps glyph 0, the glyphs asked for and every glyph their composites are made of,
// numbered from 0 in their original order without gaps; its tables are those a PDF's
// CIDFontType2 font file needs (head, hhea, maxp, hmtx, loca, glyf), without hinting, as
// HarfBuzz's subsets are made here.
//
// A damaged file gives an Exception naming the file and what is wrong with it, never a read
// outside its bytes.
#pragma once

#include <filesystem>
#include <memory>

#include "report/pdf/font_program.h"

namespace nrw::report {

std::unique_ptr<FontProgram> LoadTrueTypeFontProgram(const std::filesystem::path& file);

}  // namespace nrw::report
