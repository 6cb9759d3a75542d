// Plug-in files that are not whole report plug-ins: a copy cut short anywhere (the loader would
// map it past its end and the process would die of SIGBUS) and a plug-in that registers no
// report class. Each is refused before the book is read, with status 2 and the file named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host_fixture.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct PluginCase {
  const char* name;
  // The plug-in's bytes kept: a size, or a fraction of the whole (negative: all but that many).
  double keep;
  const char* said;
};

class PluginFileTest : public HostTest, public ::testing::WithParamInterface<PluginCase> {
 protected:
  fs::path CutCopy(double keep) const {
    const std::string whole = ReadFile(PluginPath());
    size_t size = 0;
    if (keep < 0) {
      size = whole.size() - static_cast<size_t>(-keep);
    } else if (keep < 1) {
      size = static_cast<size_t>(static_cast<double>(whole.size()) * keep);
    } else {
      size = static_cast<size_t>(keep);
    }
    const fs::path copy = Path("cortado.so");
    std::ofstream(copy, std::ios::binary).write(whole.data(), static_cast<std::streamsize>(size));
    return copy;
  }
};

TEST_P(PluginFileTest, IsRefusedBeforeTheBookIsRead) {
  const PluginCase& plugin_case = GetParam();
  const fs::path plugin = CutCopy(plugin_case.keep);
  // The book does not exist: the plug-in is what is reported, so it was looked at first.
  const HostResult result = Host({"run", "--db", PathText("nenhum.sqlite"), "--out",
                                  PathText("r.txt"), "--plugin", plugin.string()});
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_THAT(result.err, HasSubstr("nrwhost: " + plugin.string() +
                                    " não é um plug-in de relatório (" + plugin_case.said));
  EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Entries(), std::vector<std::string>{"cortado.so"});
}

INSTANTIATE_TEST_SUITE_P(
    CutShort, PluginFileTest,
    ::testing::Values(
        PluginCase{"TheMagicOnly", 4, "o arquivo não é uma biblioteca compartilhada"},
        PluginCase{"TheFirstHeaderCut", 40, "o arquivo está incompleto: tem 40 bytes"},
        PluginCase{"TheProgramHeadersCut", 100, "o arquivo está incompleto: tem 100 bytes"},
        PluginCase{"AtATenth", 0.1, "o arquivo está incompleto"},
        PluginCase{"HalfOfIt", 0.5, "o arquivo está incompleto"},
        PluginCase{"AllButTheLastByte", -1, "o arquivo está incompleto"}),
    [](const auto& info) { return std::string(info.param.name); });

using PluginClassTest = HostTest;

TEST_F(PluginClassTest, APluginWithoutItsReportClassIsRefusedByRunAsByDialog) {
  for (const char* command : {"run", "dialog"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, "--plugin", PluginWithoutClassPath().string()};
    if (std::string(command) == "run") {
      args.insert(args.end(), {"--db", DemoDatabase().string(), "--out", PathText("r.txt")});
    }
    const HostResult result = Host(args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err, "nrwhost: o plug-in " + PluginWithoutClassPath().string() +
                              " não registrou sua classe de relatório\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Entries(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
