// Bad usage: status 2, one line on stderr beginning "nrwhost: " that names what is wrong, and
// nothing written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "host_fixture.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Placeholders replaced per test: {db} the demo database, {dir} the scratch folder.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> mentions;  // what the message must name
};

std::string Expand(std::string text, const std::string& db, const std::string& dir) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{db}", db},
                                   std::pair<std::string, std::string>{"{dir}", dir}}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
}

const std::vector<UsageCase>& UsageCases() {
  static const std::vector<UsageCase> cases = {
      {"UnknownOption", {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--bogus"}, {"--bogus"}},
      {"UnknownCommand", {"imprimir"}, {"imprimir"}},
      {"NoCommand", {}, {"run"}},
      {"StrayArgument", {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "extra"}, {"extra"}},
      {"OptionWithoutValue", {"run", "--out", "{dir}/r.pdf", "--db"}, {"--db"}},
      {"UnknownParam",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--param", "pNada=1"},
       {"pNada", "pModelo", "pTipoTotal"}},
      {"ParamWithoutEquals",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--param", "pModelo"},
       {"pModelo", "NOME=VALOR"}},
      {"MissingDatabase",
       {"run", "--db", "{dir}/nada.sqlite", "--out", "{dir}/r.pdf"},
       {"{dir}/nada.sqlite"}},
      {"DatabaseNotGiven", {"run", "--out", "{dir}/r.pdf"}, {"--db"}},
      {"NotADatabase",
       {"run", "--db", "{dir}/texto.txt", "--out", "{dir}/r.pdf"},
       {"{dir}/texto.txt"}},
      {"NothingToWrite", {"run", "--db", "{db}"}, {"--out", "--trace"}},
      {"JobsNotANumber",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--jobs", "0"},
       {"--jobs", "'0'"}},
      {"JobsWithTrace",
       {"run", "--db", "{db}", "--trace", "{dir}/r.jsonl", "--jobs", "2"},
       {"--trace", "--jobs 1"}},
      {"JobsThroughOdbc",
       {"run", "--db", "odbc:DSN=livros", "--out", "{dir}/r.pdf", "--jobs", "2"},
       {"--jobs 2", "instantâneo", "--jobs 1"}},
      {"UnknownOutputKind", {"run", "--db", "{db}", "--out", "{dir}/r.doc"}, {"r.doc"}},
      {"CompanyPlaceholderInAFolder",
       {"run", "--db", "{db}", "--out", "{dir}/{empresa}/r.pdf"},
       {"{empresa} só pode estar no nome do arquivo"}},
      {"OutputFolderMissing",
       {"run", "--db", "{db}", "--out", "{dir}/nada/r.pdf"},
       {"{dir}/nada/r.pdf"}},
      {"UnknownCompany",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--company", "1,8,20-30"},
       {"8, 20-30"}},
      {"UnreadableCompanySelection",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--company", "1;x"},
       {"--company", "1;x"}},
      {"UnreadableNow",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--now", "amanhã"},
       {"--now", "amanhã"}},
      {"DialogUnreadableNow", {"dialog", "--now", "amanhã"}, {"--now", "amanhã"}},
      {"ServeUnreadableNow",
       {"serve", "--db", "{db}", "--listen", "127.0.0.1:0", "--now", "31/02/2026"},
       {"--now", "31/02/2026"}},
      {"UnknownTableKind",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--tables", "disco"},
       {"disco"}},
      {"CopyToAFile", {"copy", "--from", "{db}", "--to", "{dir}/outro.sqlite"}, {"--to"}},
      {"CopyFromMissingFile",
       {"copy", "--from", "{dir}/nada.sqlite", "--to", "postgresql://localhost/livros"},
       {"{dir}/nada.sqlite"}},
      {"CopyWithoutSource", {"copy", "--to", "postgresql://localhost/livros"}, {"--from"}},
      {"MissingPlugin",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--plugin", "{dir}/x.so"},
       {"{dir}/x.so"}},
      {"PluginIsATextFile",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--plugin", "{dir}/texto.txt"},
       {"{dir}/texto.txt", "plug-in"}},
      {"PluginLacksTheEntry",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--plugin", LibraryPath().string()},
       {LibraryPath().string(), "Imprimir"}},
      {"MissingTemplate",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--template", "{dir}/x.json"},
       {"{dir}/x.json"}},
      {"BadTemplate",
       {"run", "--db", "{db}", "--out", "{dir}/r.pdf", "--template", "{dir}/texto.txt"},
       {"{dir}/texto.txt"}},
      {"DialogUnknownParam", {"dialog", "--param", "pModelo=2", "--param", "pNada=1"}, {"pNada"}},
      {"DialogPluginIsATextFile", {"dialog", "--plugin", "{dir}/texto.txt"}, {"{dir}/texto.txt"}},
      {"DemoBadRows", {"demo", "--db", "{dir}/d.sqlite", "--rows", "muitas"}, {"--rows", "muitas"}},
      {"DemoNegativeSeed", {"demo", "--db", "{dir}/d.sqlite", "--seed", "-3"}, {"--seed", "-3"}},
      {"DemoNoCompanies",
       {"demo", "--db", "{dir}/d.sqlite", "--companies", "0"},
       {"--companies", "'0'"}},
      {"InitIntoMissingFolder", {"init", "--db", "{dir}/nada/x.sqlite"}, {"{dir}/nada/x.sqlite"}},
  };
  return cases;
}

void PrintTo(const UsageCase& test_case, std::ostream* os) {
  *os << test_case.name;
}

class UsageTest : public HostTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, FailsWithStatusTwoAndOneClearLine) {
  std::ofstream(Path("texto.txt")) << "not a database, not a plug-in\n";
  const std::string db = DemoDatabase().string();
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(Expand(arg, db, dir_.string()));

  const HostResult result = Host(args);
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, StartsWith("nrwhost: "));
  EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
  for (const std::string& mention : GetParam().mentions) {
    EXPECT_THAT(result.err, HasSubstr(Expand(mention, db, dir_.string())));
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"texto.txt"}) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageTest, ::testing::ValuesIn(UsageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using HelpTest = HostTest;

TEST_F(HelpTest, EveryCommandHasHelp) {
  for (const std::string command : {"run", "dialog", "check", "init", "demo", "copy"}) {
    SCOPED_TRACE(command);
    const HostResult result = Host({command, "--help"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, HasSubstr("nrwhost " + command));
    EXPECT_THAT(result.out, AnyOf(HasSubstr("--db"), HasSubstr("--param"), HasSubstr("--to")));
  }
  const std::string run_help = Host({"run", "--help"}).out;
  EXPECT_THAT(run_help, Not(HasSubstr("--tables"))) << "a test option, out of the user's help";
  // Every kind of book --db opens.
  for (const char* kind : {"arquivo SQLite", "postgresql://", "odbc:DSN=", "odbc:DRIVER="}) {
    EXPECT_THAT(run_help, HasSubstr(kind));
  }
  const HostResult top = Host({"--help"});
  EXPECT_EQ(top.status, 0);
  for (const std::string command : {"run", "dialog", "check", "init", "demo", "copy"}) {
    EXPECT_THAT(top.out, HasSubstr(command));
  }
  EXPECT_THAT(top.out, HasSubstr("--version"));
}

// The version is the project's (the packages carry the same one) and is printed by --version
// alone: no page of a report names it.
TEST_F(HelpTest, VersionIsTheProjectsAndNoReportNamesIt) {
  const HostResult version = Host({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.out, "nrwhost " NRW_PROJECT_VERSION "\n");
  for (const std::string modelo : {"1", "2"}) {
    SCOPED_TRACE(modelo);
    ASSERT_EQ(Run({"--param", "pModelo=" + modelo, "--out", PathText("r.txt")}).status, 0);
    EXPECT_THAT(ReadFile(Path("r.txt")), Not(HasSubstr(NRW_PROJECT_VERSION)));
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
