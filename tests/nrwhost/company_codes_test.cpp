// Company codes the report cannot print (negative, or past its 32-bit code): one rule in every
// command. `check` reports the book as not ready, `run` refuses it whatever the selection, and
// the page (`serve`) refuses it as it opens, each naming the code; a book of sound codes goes
// through all three.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

struct CodeCase {
  const char* name;
  const char* code;  // of a company added to the demo book, with no movement
  bool printable;
  const char* said;  // what check prints and run says
};

class CompanyCodeTest : public HostTest, public ::testing::WithParamInterface<CodeCase> {
 protected:
  std::string Book() const {
    const fs::path path = Path("livro.sqlite");
    fs::copy_file(DemoDatabase(), path);
    OpenConnection(path.string(), false)
        ->ExecuteScript(std::string("insert into EMPRESA values (") + GetParam().code +
                        ", 'Empresa Nova', '00.000.000/0001-91')");
    return path.string();
  }
};

TEST_P(CompanyCodeTest, CheckRunAndThePageApplyTheSameRule) {
  const CodeCase& code_case = GetParam();
  const std::string book = Book();

  const HostResult check = Host({"check", "--db", book});
  EXPECT_EQ(check.status, code_case.printable ? 0 : 1) << check.out;
  if (!code_case.printable) {
    EXPECT_THAT(check.out, HasSubstr(code_case.said));
  }

  for (const std::vector<std::string>& selection :
       {std::vector<std::string>{}, std::vector<std::string>{"--company", "1"}}) {
    std::vector<std::string> args = {"run",   "--db",           book, "--now", kNow,
                                     "--out", PathText("r.txt")};
    args.insert(args.end(), selection.begin(), selection.end());
    const HostResult run = Host(args);
    EXPECT_EQ(run.status, code_case.printable ? 0 : 2) << run.err;
    if (!code_case.printable) {
      EXPECT_THAT(run.err, HasSubstr(code_case.said));
      EXPECT_FALSE(fs::exists(Path("r.txt")));
    }
    fs::remove(Path("r.txt"));
  }

  if (code_case.printable) return;  // a sound book keeps the page open: serve's own tests
  const HostResult serve = Host({"serve", "--db", book, "--listen", "127.0.0.1:0"});
  EXPECT_EQ(serve.status, 2) << serve.err;
  EXPECT_THAT(serve.err, HasSubstr(code_case.said));
}

INSTANTIATE_TEST_SUITE_P(Codes, CompanyCodeTest,
                         ::testing::Values(CodeCase{"Negative", "-2", false,
                                                    "fora de 0 a 2147483647: -2"},
                                           CodeCase{"Past32Bits", "3000000000", false,
                                                    "fora de 0 a 2147483647: 3000000000"},
                                           CodeCase{"Zero", "0", true, ""},
                                           CodeCase{"TheLargest", "2147483647", true, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrw::nrwhost::test_support
