// Where the template's font files are found: NRW_FONT_DIR first, its subfolders too, then the
// system's folders (on Windows the fonts installed beside the program); a family found nowhere
// is named with every folder searched. Runs on every platform (under Wine too).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/file_path.h"
#include "report/pdf/font_files.h"
#include "report/pdf/font_folders.h"
#include "support/scratch_dir.h"

namespace nrw::report {
namespace {

using nrw::test_support::ScratchDir;

// NRW_FONT_DIR set for the test's time, the earlier value back after it.
class FontDirVariable {
 public:
  explicit FontDirVariable(const std::filesystem::path& dir) {
    if (const char* old = std::getenv("NRW_FONT_DIR")) old_ = old;
    Set(PathToUtf8(dir));
  }
  ~FontDirVariable() { Set(old_.value_or("")); }

 private:
  static void Set(const std::string& value) {
#ifdef _WIN32
    _putenv_s("NRW_FONT_DIR", value.c_str());
#else
    setenv("NRW_FONT_DIR", value.c_str(), 1);
#endif
  }
  std::optional<std::string> old_;
};

TEST(FontFiles, AreLookedForInTheFontDirAndItsSubfoldersFirst) {
  const ScratchDir dir;
  std::filesystem::create_directories(dir / "b" / "sub");
  std::ofstream(dir / "b" / "sub" / "FamiliaTeste-Bold.ttf") << "x";
  std::ofstream(dir / "FamiliaTeste.ttf") << "x";
  const FontDirVariable variable(dir.Path());
  EXPECT_EQ(FontFolders().front(), dir.Path());
  EXPECT_EQ(FindFontFile("Familia Teste", false), dir / "FamiliaTeste.ttf");
  EXPECT_EQ(FindFontFile("Familia Teste", true), dir / "b" / "sub" / "FamiliaTeste-Bold.ttf");
  // The report's font is found where this platform keeps it.
  EXPECT_EQ(FindFontFile("DejaVu Sans", true).filename(), "DejaVuSans-Bold.ttf");
}

TEST(FontFiles, AFamilyFoundNowhereIsNamedWithEveryFolderSearched) {
  const ScratchDir dir;
  const FontDirVariable variable(dir.Path());
  std::string expected = "Fonte não encontrada: Nenhuma Bold (arquivo Nenhuma-Bold.ttf em ";
  const std::vector<std::filesystem::path> folders = FontFolders();
  ASSERT_GE(folders.size(), 2u) << "the font dir and the system's";
  for (size_t i = 0; i < folders.size(); ++i) {
    expected += (i == 0 ? "" : ", ") + PathToUtf8(folders[i]);
  }
  expected += ")";
  try {
    FindFontFile("Nenhuma", true);
    FAIL() << "found";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), expected);
  }
#ifdef _WIN32
  EXPECT_EQ(folders[1].filename(), "fonts") << "share\\nrw\\fonts beside the program";
  EXPECT_EQ(folders[1].parent_path().filename(), "nrw");
  EXPECT_EQ(folders.back().filename(), "Fonts") << "the Windows fonts folder";
#else
  EXPECT_EQ(folders[1], "/usr/share/fonts");
#endif
}

}  // namespace
}  // namespace nrw::report
