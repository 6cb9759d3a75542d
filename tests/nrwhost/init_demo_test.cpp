// nrwhost init and demo: the databases a user starts from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_fixture.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;

using InitTest = HostTest;
using DemoTest = HostTest;

TEST_F(InitTest, CreatesAnEmptyDatabaseThatRunsToAnEmptyReport) {
  const HostResult init = Host({"init", "--db", PathText("novo.sqlite")});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(QueryColumn(Path("novo.sqlite"), "select count(*) from EMPRESA"),
            std::vector<std::string>{"0"});

  const HostResult run = Host({"run", "--db", PathText("novo.sqlite"), "--out",
                               PathText("vazio.pdf"), "--out", PathText("vazio.txt")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadFile(Path("vazio.pdf")).starts_with("%PDF-"));
  EXPECT_THAT(ReadFile(Path("vazio.txt")), HasSubstr("Nenhum dado para imprimir."));
}

TEST_F(InitTest, RefusesADatabaseThatHasTheTables) {
  ASSERT_EQ(Host({"init", "--db", PathText("db.sqlite")}).status, 0);
  const HostResult again = Host({"init", "--db", PathText("db.sqlite")});
  EXPECT_EQ(again.status, 2);
  EXPECT_THAT(again.err, HasSubstr("nrwhost: "));
  EXPECT_THAT(again.err, HasSubstr("EMPRESA"));
  EXPECT_THAT(again.err, HasSubstr(PathText("db.sqlite")));
}

TEST_F(DemoTest, WritesTheRowsAskedForAndTheReportRunsOnIt) {
  const HostResult demo = Host({"demo", "--db", PathText("d.sqlite"), "--rows", "300"});
  ASSERT_EQ(demo.status, 0) << demo.err;
  EXPECT_THAT(demo.out, HasSubstr("300 lançamentos de imposto"));
  const auto entries = QueryColumn(Path("d.sqlite"),
                                   "select (select count(*) from LCTOFISENTIMPOSTO) + "
                                   "(select count(*) from LCTOFISSAIIMPOSTO)");
  EXPECT_EQ(entries, std::vector<std::string>{"300"});
  EXPECT_EQ(QueryColumn(Path("d.sqlite"), "select count(*) from EMPRESA"),
            std::vector<std::string>{"3"});
  EXPECT_EQ(Entries(), std::vector<std::string>{"d.sqlite"}) << "no temporary file left";

  const HostResult run = Host({"run", "--db", PathText("d.sqlite"), "--out", PathText("r.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(DemoTest, KeepsAnExistingFileUnlessForced) {
  ASSERT_EQ(Host({"demo", "--db", PathText("d.sqlite"), "--rows", "50"}).status, 0);
  const std::string first = ReadFile(Path("d.sqlite"));

  const HostResult refused = Host({"demo", "--db", PathText("d.sqlite"), "--rows", "80"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, HasSubstr("--force"));
  EXPECT_EQ(ReadFile(Path("d.sqlite")), first);

  const HostResult forced = Host({"demo", "--db", PathText("d.sqlite"), "--rows", "80", "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_THAT(forced.out, HasSubstr("80 lançamentos de imposto"));
}

TEST_F(DemoTest, SameSeedGivesTheSameReport) {
  for (const std::string name : {"a", "b"}) {
    ASSERT_EQ(
        Host({"demo", "--db", PathText(name + ".sqlite"), "--rows", "200", "--seed", "5"}).status,
        0);
    ASSERT_EQ(Host({"run", "--db", PathText(name + ".sqlite"), "--now", kNow, "--out",
                    PathText(name + ".txt")})
                  .status,
              0);
  }
  EXPECT_EQ(ReadFile(Path("a.txt")), ReadFile(Path("b.txt")));
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
