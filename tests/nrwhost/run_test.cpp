// nrwhost run: outputs, the report's own error, the call log and the company selection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using RunTest = HostTest;

int CountLines(const std::string& text, const std::string& needle) {
  const std::vector<std::string> lines = SplitLines(text);
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(needle) != std::string::npos;
  }));
}

std::vector<std::string> ProgressLines(const std::string& trace) {
  std::vector<std::string> progress;
  for (const std::string& line : SplitLines(trace)) {
    if (line.find("\"op\":\"progress\"") != std::string::npos) progress.push_back(line);
  }
  return progress;
}

std::string CompanyName(int code) {
  const auto names =
      QueryColumn(HostTest::DemoDatabase(),
                  "select NOMEEMPRESA from EMPRESA where CODIGOEMPRESA = " + std::to_string(code));
  return names.empty() ? std::string() : names.front();
}

TEST_F(RunTest, WritesEveryOutputAndSaysNothingOnStderr) {
  const HostResult result =
      Run({"--out", PathText("r.pdf"), "--out", PathText("r.txt"), "--out", PathText("r.xlsx"),
           "--out", PathText("r.csv"), "--param", "pModelo=1"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ReadFile(Path("r.pdf")).starts_with("%PDF-"));
  EXPECT_TRUE(ReadFile(Path("r.xlsx")).starts_with("PK\x03\x04"));
  // The header's lines (what was selected) come first, then the captions.
  const std::string csv = ReadFile(Path("r.csv"));
  EXPECT_TRUE(
      csv.starts_with("\xEF\xBB\xBF"
                      "\"Período: "))
      << csv.substr(0, 200);
  EXPECT_THAT(csv, HasSubstr("\r\n\"Imposto: ICMS · CFOPs: todos\";"));
  EXPECT_THAT(csv, HasSubstr("\r\n\"Empresa\";\"Descrição\";\"Nr Lcto\";"));
  EXPECT_THAT(result.out, HasSubstr(PathText("r.xlsx")));
  const std::string text = ReadFile(Path("r.txt"));
  EXPECT_THAT(text, HasSubstr(CompanyName(1)));
  EXPECT_THAT(text, HasSubstr("Emissão: 22/12/2026 09:00"));
  EXPECT_THAT(result.out, HasSubstr(PathText("r.pdf")));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"r.csv", "r.pdf", "r.txt", "r.xlsx"}));
}

TEST_F(RunTest, ReversedPeriodFailsWithTheReportsMessageAndKeepsTheEarlierFile) {
  const std::string earlier = "an earlier report\n";
  { std::ofstream(Path("r.pdf")) << earlier; }
  const HostResult result = Run({"--out", PathText("r.pdf"), "--out", PathText("novo.txt"),
                                 "--trace", PathText("r.jsonl"), "--param",
                                 "pDataInicial=01/02/2026", "--param", "pDataFinal=01/01/2026"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "nrwhost: Data inicial deve ser inferior a data final.\n");
  EXPECT_EQ(ReadFile(Path("r.pdf")), earlier);
  EXPECT_EQ(Entries(), std::vector<std::string>{"r.pdf"}) << "no new file, no temporary left";
}

TEST_F(RunTest, EqualDatesAreAValidPeriod) {
  const HostResult result = Run({"--out", PathText("r.txt"), "--param", "pDataInicial=10/01/2026",
                                 "--param", "pDataFinal=10/01/2026"});
  EXPECT_EQ(result.status, 0) << result.err;
}

// Without a period the run prints the month before its emission, in the header and the last
// line; a period given wins, date by date.
struct DefaultPeriodCase {
  const char* name;
  const char* now;
  std::vector<std::string> params;
  const char* period;  // "01/02/2026 a 28/02/2026"
  bool movement;       // the demo book moves from January to June 2026
};

void PrintTo(const DefaultPeriodCase& test_case, std::ostream* os) {
  *os << test_case.name;
}

class DefaultPeriodRunTest : public HostTest,
                             public ::testing::WithParamInterface<DefaultPeriodCase> {};

TEST_P(DefaultPeriodRunTest, IsTheMonthBeforeTheEmission) {
  std::vector<std::string> args{"run",   "--db",         DemoDatabase().string(),
                                "--now", GetParam().now, "--company",
                                "1",     "--out",        PathText("r.txt")};
  for (const std::string& param : GetParam().params) args.insert(args.end(), {"--param", param});
  const HostResult result = HostAsGiven(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr(std::string("Período de ") + GetParam().period +
                                    (GetParam().movement ? "; empresa impressa: 1."
                                                         : "; empresa impressa: 1 (sem "
                                                           "movimento: 1).")));
  const std::string text = ReadFile(Path("r.txt"));
  EXPECT_THAT(text, HasSubstr(std::string("Período: ") + GetParam().period));
  EXPECT_EQ(text.find("Sem movimento no período") == std::string::npos, GetParam().movement);
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, DefaultPeriodRunTest,
    ::testing::Values(
        DefaultPeriodCase{"MidMonth", "15/03/2026 10:30", {}, "01/02/2026 a 28/02/2026", true},
        DefaultPeriodCase{"ThirtyFirst", "31/05/2026 23:59", {}, "01/04/2026 a 30/04/2026", true},
        DefaultPeriodCase{
            "FirstOfJanuary", "01/01/2027 00:00", {}, "01/12/2026 a 31/12/2026", false},
        DefaultPeriodCase{"GivenEnd",
                          "15/03/2026 10:30",
                          {"pDataFinal=31/03/2026"},
                          "01/02/2026 a 31/03/2026",
                          true},
        DefaultPeriodCase{"GivenPeriod",
                          "01/01/2027 00:00",
                          {"pDataInicial=01/06/2026", "pDataFinal=2026-06-30"},
                          "01/06/2026 a 30/06/2026",
                          true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, TraceLogsPrintsAndOneProgressPerCompany) {
  const HostResult result = Run({"--trace", PathText("r.jsonl")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string trace = ReadFile(Path("r.jsonl"));
  EXPECT_GT(CountLines(trace, "\"op\":\"print\""), 10);
  EXPECT_EQ(ProgressLines(trace),
            (std::vector<std::string>{R"({"op":"progress","done":1,"total":3})",
                                      R"({"op":"progress","done":2,"total":3})",
                                      R"({"op":"progress","done":3,"total":3})"}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"r.jsonl"});
}

TEST_F(RunTest, CompanySelectionPrintsOnlyTheSelectedCompanies) {
  const HostResult result =
      Run({"--company", "2-3", "--out", PathText("r.txt"), "--trace", PathText("r.jsonl")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string text = ReadFile(Path("r.txt"));
  EXPECT_THAT(text, Not(HasSubstr(CompanyName(1))));
  EXPECT_THAT(text, HasSubstr(CompanyName(2)));
  EXPECT_THAT(text, HasSubstr(CompanyName(3)));
  EXPECT_EQ(ProgressLines(ReadFile(Path("r.jsonl"))).back(),
            R"({"op":"progress","done":2,"total":2})");
}

TEST_F(RunTest, DialogValuesReachTheReport) {
  ASSERT_EQ(Run({"--out", PathText("detalhado.txt"), "--param", "pModelo=1"}).status, 0);
  ASSERT_EQ(Run({"--out", PathText("resumido.txt"), "--param", "pmodelo=2"}).status, 0);
  EXPECT_NE(ReadFile(Path("detalhado.txt")), ReadFile(Path("resumido.txt")));
}

TEST_F(RunTest, SameOptionsGiveTheSameFilesWhateverTheTableKind) {
  for (const std::string model : {"1", "2"}) {
    SCOPED_TRACE("pModelo=" + model);
    ASSERT_EQ(Run({"--out", PathText("mem.txt"), "--param", "pModelo=" + model}).status, 0);
    ASSERT_EQ(Run({"--out", PathText("again.txt"), "--param", "pModelo=" + model}).status, 0);
    const HostResult firedac = Run(
        {"--out", PathText("firedac.txt"), "--param", "pModelo=" + model, "--tables", "firedac"});
    ASSERT_EQ(firedac.status, 0) << firedac.err;
    EXPECT_EQ(ReadFile(Path("mem.txt")), ReadFile(Path("again.txt")));
    EXPECT_EQ(ReadFile(Path("mem.txt")), ReadFile(Path("firedac.txt")));
  }
}

// The files of a run in this folder, by name, with their bytes.
std::vector<std::pair<std::string, std::string>> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Worker processes print the companies; the host joins their pages into every kind of output.
TEST_F(RunTest, JobsWriteTheFilesOfOneProcess) {
  const std::vector<std::vector<std::string>> runs = {
      {"--param", "pModelo=1"},
      {"--param", "pModelo=2"},
      {"--param", "pModelo=2", "--param", "pDetalharNoEstado=1", "--company", "2,3"},
      {"--param", "pModelo=1", "--param", "pImposto=2"},
      {"--param", "pModelo=1", "--param", "pQuebraPorMovimento=1", "--tables", "firedac"}};
  for (const std::vector<std::string>& options : runs) {
    SCOPED_TRACE(options[1] + (options.size() > 2 ? " " + options[3] : ""));
    const auto run_into = [&](const std::string& folder, const std::string& jobs) {
      std::filesystem::create_directory(Path(folder));
      std::vector<std::string> args{"--jobs", jobs};
      for (const std::string name :
           {"r.pdf", "r.txt", "r.xlsx", "r.csv", "e-{empresa}.txt", "e-{empresa}.pdf"}) {
        args.insert(args.end(), {"--out", PathText(folder + "/" + name)});
      }
      args.insert(args.end(), options.begin(), options.end());
      return Run(args);
    };
    const HostResult one = run_into("um", "1");
    ASSERT_EQ(one.status, 0) << one.err;
    const auto files = FilesIn(Path("um"));
    ASSERT_GE(files.size(), 6u);
    for (const std::string jobs : {"2", "3", "16"}) {
      const HostResult many = run_into("varios" + jobs, jobs);
      ASSERT_EQ(many.status, 0) << many.err;
      std::string out = many.out;
      for (size_t at = out.find("varios" + jobs); at != std::string::npos;
           at = out.find("varios" + jobs, at)) {
        out.replace(at, 6 + jobs.size(), "um");
      }
      EXPECT_EQ(out, one.out) << "--jobs " << jobs;
      EXPECT_EQ(FilesIn(Path("varios" + jobs)), files) << "--jobs " << jobs;
      std::filesystem::remove_all(Path("varios" + jobs));
    }
    std::filesystem::remove_all(Path("um"));
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_F(RunTest, AFailingCompanyFailsTheJobsAsItFailsOneProcess) {
  const std::filesystem::path book = Path("quebrado.sqlite");
  std::filesystem::copy_file(DemoDatabase(), book);
  {
    const auto connection = OpenConnection(book.string(), false);
    connection->Execute(
        "update LCTOFISSAIIMPOSTO set VALORIMPOSTO = 'muito' where rowid = (select min(rowid) "
        "from LCTOFISSAIIMPOSTO where CODIGOEMPRESA = 2)");
  }
  const auto run = [&](const std::string& jobs) {
    return Host(
        {"run", "--db", book.string(), "--now", kNow, "--out", PathText("r.txt"), "--jobs", jobs});
  };
  const HostResult one = run("1");
  EXPECT_EQ(one.status, 1);
  EXPECT_THAT(one.err, HasSubstr("muito"));
  for (const std::string jobs : {"2", "3"}) {
    const HostResult many = run(jobs);
    EXPECT_EQ(many.status, one.status) << "--jobs " << jobs;
    EXPECT_EQ(many.err, one.err) << "--jobs " << jobs;
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"quebrado.sqlite"}));
}

// Another program (the local web page) follows a run through its progress file: one line of
// companies printed and companies selected per company, in one process or in workers, then
// the pages written to the outputs, to the last.
TEST_F(RunTest, ProgressFileCountsTheCompaniesThenThePagesWritten) {
  for (const std::string jobs : {"1", "3"}) {
    const std::filesystem::path progress = Path("progresso" + jobs + ".txt");
    const HostResult result = Run({"--out", PathText("r" + jobs + ".txt"), "--jobs", jobs,
                                   "--progress-file", progress.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::smatch pages;
    ASSERT_TRUE(std::regex_search(result.out, pages, std::regex(R"(\((\d+) páginas\))")));
    const std::vector<std::string> lines = SplitLines(ReadFile(progress));
    ASSERT_GE(lines.size(), 5u) << ReadFile(progress);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"1 3", "2 3", "3 3"}))
        << "--jobs " << jobs;
    EXPECT_EQ(lines[3], "3 3 0 " + pages[1].str()) << "--jobs " << jobs;
    EXPECT_EQ(lines.back(), "3 3 " + pages[1].str() + " " + pages[1].str()) << "--jobs " << jobs;
  }
}

TEST_F(RunTest, ProgressBarOnlyOnATerminal) {
  const HostResult piped = Run({"--out", PathText("r.txt")});
  ASSERT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");

  std::vector<std::string> args{"run", "--db", DemoDatabase().string(), "--out", PathText("t.txt")};
  const HostResult terminal = RunHostOnTerminal(args, dir_);
  ASSERT_EQ(terminal.status, 0) << terminal.err;
  EXPECT_THAT(terminal.err, HasSubstr("3/3"));
  EXPECT_TRUE(terminal.err.ends_with("\r\033[K")) << "the bar clears its line when done";
}

TEST_F(RunTest, ReportErrorOnATerminalStandsOnItsOwnLine) {
  std::vector<std::string> args{"run",
                                "--db",
                                DemoDatabase().string(),
                                "--out",
                                PathText("t.txt"),
                                "--param",
                                "pDataInicial=02/01/2026",
                                "--param",
                                "pDataFinal=01/01/2026"};
  const HostResult terminal = RunHostOnTerminal(args, dir_);
  EXPECT_EQ(terminal.status, 1);
  // The terminal turns "\n" into "\r\n".
  EXPECT_EQ(terminal.err, "nrwhost: Data inicial deve ser inferior a data final.\r\n");
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
