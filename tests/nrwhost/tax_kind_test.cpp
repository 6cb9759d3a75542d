// One tax kind per report: the dialog's choices from the book's IMPOSTO table, the header that
// names the selection, the amounts of each kind, and the book checks of the kind a run reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "nrw/data/connection.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TaxKindTest : public HostTest {
 protected:
  // A copy of the demo book changed by `sql`.
  std::string Book(const std::string& sql) const {
    const std::filesystem::path book = Path("livro.sqlite");
    std::filesystem::copy_file(DemoDatabase(), book);
    const auto connection = OpenConnection(book.string(), false);
    connection->ExecuteScript(sql);
    return book.string();
  }

  // The text report of the demo book with `params`.
  std::string Printed(const std::vector<std::string>& params) const {
    std::vector<std::string> args = {"--out", PathText("r.txt")};
    for (const std::string& param : params) args.insert(args.end(), {"--param", param});
    const HostResult result = Run(args);
    EXPECT_EQ(result.status, 0) << result.err;
    return ReadFile(Path("r.txt"));
  }
};

// The cents of the period totals' base and tax columns, in the order printed.
std::vector<std::pair<int64_t, int64_t>> PeriodTotals(const std::string& text) {
  static const std::regex total(
      R"(Total de (Entradas|Saídas) do Período .* (-?[\d.]+,\d\d) +(-?[\d.]+,\d\d) +(-?[\d.]+,\d\d)$)");
  const auto cents = [](std::string amount) {
    std::erase(amount, '.');
    std::erase(amount, ',');
    return std::stoll(amount);
  };
  std::vector<std::pair<int64_t, int64_t>> totals;
  for (const std::string& line : SplitLines(text)) {
    std::smatch m;
    if (std::regex_search(line, m, total)) totals.emplace_back(cents(m[3]), cents(m[4]));
  }
  return totals;
}

TEST_F(TaxKindTest, TheHeaderNamesTheTaxTheCfopsAndAMovementChosenAlone) {
  const std::string icms = Printed({});
  EXPECT_THAT(icms, HasSubstr("Imposto: ICMS · CFOPs: todos\n"));
  EXPECT_THAT(Printed({"pImposto=2", "pCodigoCFOP=5.102,6101-6102", "pTipoMovimento=2"}),
              HasSubstr("Imposto: IPI · CFOPs: 5.102, 6.101 a 6.102 · Movimento: Saídas\n"));
  EXPECT_THAT(Printed({"pImposto=0", "pTipoMovimento=1"}),
              HasSubstr("Impostos: todos · CFOPs: todos · Movimento: Entradas\n"));
}

TEST_F(TaxKindTest, EachKindSumsItsOwnLinesAndEveryKindAddsThemUp) {
  const auto every = PeriodTotals(Printed({"pImposto=0", "pModelo=2"}));
  ASSERT_FALSE(every.empty());
  std::vector<std::pair<int64_t, int64_t>> sum(every.size());
  for (const std::string kind : {"1", "2", "3"}) {
    const auto alone = PeriodTotals(Printed({"pImposto=" + kind, "pModelo=2"}));
    ASSERT_EQ(alone.size(), every.size()) << kind;
    for (size_t i = 0; i < alone.size(); ++i) {
      sum[i].first += alone[i].first;
      sum[i].second += alone[i].second;
    }
  }
  EXPECT_EQ(sum, every);
}

// A template whose dialog has no tax field (one made before the field existed) prints every
// kind, as "Todos os impostos" does; reconcile, which compares the ICMS, refuses it.
TEST_F(TaxKindTest, ATemplateWithoutTheTaxFieldPrintsEveryKind) {
  const std::string without = ChangedTemplate(dir_, [](nlohmann::json& json) {
    nlohmann::json& fields = json.at("dialog");
    for (auto field = fields.begin(); field != fields.end(); ++field) {
      if (field->at("name") == "pImposto") {
        fields.erase(field);
        break;
      }
    }
  });
  const HostResult run =
      Run({"--template", without, "--param", "pModelo=2", "--out", PathText("sem-imposto.txt")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string printed = ReadFile(Path("sem-imposto.txt"));
  EXPECT_THAT(printed, HasSubstr("Impostos: todos · CFOPs: todos\n"));
  EXPECT_EQ(PeriodTotals(printed), PeriodTotals(Printed({"pImposto=0", "pModelo=2"})));
  const HostResult reconcile = Host(
      {"reconcile", "--db", DemoDatabase().string(), "--template", without, PathText("efd.txt")});
  EXPECT_EQ(reconcile.status, 2) << reconcile.out;
  EXPECT_THAT(reconcile.err, HasSubstr("nrwhost: o modelo " + without +
                                       " não escolhe o imposto (campo pImposto)"));
}

TEST_F(TaxKindTest, TheDialogOffersTheKindsOfTheBook) {
  const std::string book = Book("insert into IMPOSTO values (4, 'Imposto sobre Serviços', 'ISS')");
  const HostResult dialog = Host({"dialog", "--db", book});
  ASSERT_EQ(dialog.status, 0) << dialog.err;
  EXPECT_THAT(dialog.out, HasSubstr("0 = Todos os impostos, 1 = ICMS, 2 = IPI, 3 = ICMS-ST ou "
                                    "4 = ISS"));
  const HostResult iss = Host(
      {"run", "--db", book, "--now", kNow, "--param", "pImposto=4", "--out", PathText("iss.txt")});
  ASSERT_EQ(iss.status, 0) << iss.err;
  EXPECT_THAT(ReadFile(Path("iss.txt")), HasSubstr("Imposto: ISS"));
  EXPECT_EQ(iss.err,
            "nrwhost: aviso: pImposto=4 (ISS): nenhuma linha de imposto do livro é desse tipo; as "
            "empresas saem sem movimento\n");
  const HostResult unknown = Host(
      {"run", "--db", book, "--now", kNow, "--param", "pImposto=5", "--out", PathText("r.txt")});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.err, HasSubstr("Imposto (pImposto): 5 não é aceito"));
  EXPECT_THAT(unknown.err, HasSubstr("4 = ISS"));
}

TEST_F(TaxKindTest, ABookWithoutTheTableNamesItsKindsByCode) {
  const std::string book = Book("drop table IMPOSTO");
  const HostResult ipi = Host(
      {"run", "--db", book, "--now", kNow, "--param", "pImposto=2", "--out", PathText("r.txt")});
  ASSERT_EQ(ipi.status, 0) << ipi.err;
  EXPECT_THAT(ReadFile(Path("r.txt")), HasSubstr("Imposto: 2 · CFOPs: todos"));
  const HostResult check = Host({"check", "--db", book});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_THAT(check.out, HasSubstr("a tabela IMPOSTO não existe"));
}

TEST_F(TaxKindTest, CheckCountsTheTaxLinesOfAKindTheTableLacks) {
  const std::string book = Book(
      "update LCTOFISSAIIMPOSTO set TIPOIMPOSTO = 9 where rowid in (select rowid from "
      "LCTOFISSAIIMPOSTO limit 2)");
  const HostResult check = Host({"check", "--db", book});
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.out, HasSubstr("LCTOFISSAIIMPOSTO: 1 tipo de imposto que não está em IMPOSTO "
                                   "(2 linhas de imposto)"));
  EXPECT_THAT(check.out, HasSubstr("tipo 9 (2 linhas de imposto)"));
}

// A run reads one kind: a bad amount of another kind does not stop it.
TEST_F(TaxKindTest, ARunChecksTheLinesOfItsOwnKind) {
  const std::string book = Book(
      "update LCTOFISSAIIMPOSTO set VALORCONTABIL = 1e300 where rowid in (select rowid from "
      "LCTOFISSAIIMPOSTO where TIPOIMPOSTO = 2 limit 1)");
  const auto run = [&](const std::string& kind) {
    return Host({"run", "--db", book, "--now", kNow, "--param", "pDataInicial=01/01/1900",
                 "--param", "pDataFinal=31/12/2100", "--param", "pImposto=" + kind, "--out",
                 PathText("r.txt")});
  };
  EXPECT_EQ(run("1").status, 0);
  for (const std::string kind : {"2", "0"}) {
    const HostResult refused = run(kind);
    EXPECT_EQ(refused.status, 2) << kind;
    EXPECT_THAT(refused.err, HasSubstr("LCTOFISSAIIMPOSTO.VALORCONTABIL")) << kind;
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
