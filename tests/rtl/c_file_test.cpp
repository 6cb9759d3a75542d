#include "nrw/rtl/c_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "nrw/rtl/file_path.h"
#include "support/scratch_dir.h"

namespace nrw {
namespace {

// Folder and file names as users have them: plain, with the accents of a Brazilian profile
// folder, and with letters outside any Western code page.
struct NameCase {
  const char* name;
  const char* folder;  // UTF-8
  const char* file;    // UTF-8
};
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

class OpenCFileTest : public ::testing::TestWithParam<NameCase> {
 protected:
  test_support::ScratchDir scratch_;
};

TEST_P(OpenCFileTest, WritesAndReadsTheFileOfThatName) {
  const std::filesystem::path folder = scratch_.Path() / PathFromUtf8(GetParam().folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / PathFromUtf8(GetParam().file);
  {
    const CFilePtr out = OpenCFile(path, "wb");
    ASSERT_NE(out, nullptr) << PathToUtf8(path);
    ASSERT_GE(std::fputs("conteúdo\n", out.get()), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "the file has the name asked for";
  const CFilePtr in = OpenCFile(path, "rb");
  ASSERT_NE(in, nullptr);
  std::string text(64, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in.get()));
  EXPECT_EQ(text, "conteúdo\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenCFileTest,
    ::testing::Values(NameCase{"Plain", "relatorios", "progresso.txt"},
                      NameCase{"BrazilianAccents", "João Conceição", "relatório de março.txt"},
                      NameCase{"OutsideTheCodePage", "Łódź Ωμέγα", "ĳ 漢字.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenCFileMissingTest, AFileInAMissingFolderIsNullWithErrno) {
  const test_support::ScratchDir scratch;
  errno = 0;
  EXPECT_EQ(OpenCFile(scratch.Path() / PathFromUtf8("não existe") / "r.txt", "wb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace nrw
