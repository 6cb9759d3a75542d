// nrwhost dialog: each change goes through the report's DoParamChange; the listing shows the
// resulting values and states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "nrwhost/host_fixture.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;

struct DialogCase {
  const char* name;
  std::vector<std::string> params;
  FieldState tipo_total;
  FieldState ordenar;
};

void PrintTo(const DialogCase& test_case, std::ostream* os) {
  *os << test_case.name;
}

class DialogTest : public HostTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogTest, ModelChoiceEnablesAndRequiresItsField) {
  std::vector<std::string> args{"dialog"};
  for (const std::string& param : GetParam().params) {
    args.push_back("--param");
    args.push_back(param);
  }
  const HostResult result = Host(args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto fields = ParseDialogListing(result.out);
  ASSERT_EQ(fields.size(), 14u) << result.out;
  const FieldState& tipo_total = fields.at("pTipoTotal");
  const FieldState& ordenar = fields.at("pOrdenar");
  EXPECT_EQ(tipo_total.enabled, GetParam().tipo_total.enabled);
  EXPECT_EQ(tipo_total.required, GetParam().tipo_total.required);
  EXPECT_EQ(ordenar.enabled, GetParam().ordenar.enabled);
  EXPECT_EQ(ordenar.required, GetParam().ordenar.required);
  EXPECT_EQ(fields.at("pTipoMovimento").value, "1,2") << "untouched fields keep their defaults";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogTest,
    ::testing::Values(
        DialogCase{"Summary", {"pModelo=2"}, {"", "sim", "sim"}, {"", "não", "não"}},
        DialogCase{"Detailed", {"pModelo=1"}, {"", "não", "não"}, {"", "sim", "sim"}},
        DialogCase{
            "LastChangeWins", {"pModelo=2", "pModelo=1"}, {"", "não", "não"}, {"", "sim", "sim"}},
        DialogCase{"NameInAnyCase", {"PMODELO=2"}, {"", "sim", "sim"}, {"", "não", "não"}},
        // The dialog opens under its rules: the default model is the detailed one.
        DialogCase{
            "OtherFieldsChangeNothing", {"pTipoTotal=1"}, {"", "não", "não"}, {"", "sim", "sim"}},
        DialogCase{"NoChange", {}, {"", "não", "não"}, {"", "sim", "sim"}}),
    [](const auto& info) { return std::string(info.param.name); });

using DialogListingTest = HostTest;

TEST_F(DialogListingTest, ShowsTheValuesSetAndLogsTheStateChanges) {
  const HostResult result = Host({"dialog", "--param", "pModelo=2", "--param",
                                  "pDataInicial=05/03/2026", "--trace", PathText("d.jsonl")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.front(), HasSubstr("Parâmetro"));
  EXPECT_THAT(lines.front(), HasSubstr("Habilitado"));
  EXPECT_THAT(lines.front(), HasSubstr("Obrigatório"));
  const auto fields = ParseDialogListing(result.out);
  EXPECT_EQ(fields.at("pModelo").value, "2");
  EXPECT_EQ(fields.at("pDataInicial").value, "05/03/2026");

  const std::string trace = ReadFile(Path("d.jsonl"));
  EXPECT_THAT(trace, HasSubstr(R"({"op":"enable","name":"pTipoTotal","value":true})"));
  EXPECT_THAT(trace, HasSubstr(R"({"op":"require","name":"pOrdenar","value":false})"));
}

TEST_F(DialogListingTest, DescribesEachFieldWithItsKindDefaultAndAcceptedValues) {
  const HostResult result = Host({"dialog"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = SplitLines(result.out);
  const auto heading = std::find(lines.begin(), lines.end(), std::string()) + 1;
  ASSERT_LT(heading, lines.end()) << result.out;
  EXPECT_THAT(*heading, HasSubstr("Descrição"));
  EXPECT_THAT(*heading, HasSubstr("Valores aceitos"));
  std::map<std::string, std::string> rows;
  auto line = heading + 1;
  for (; line != lines.end() && !line->empty(); ++line) {
    rows[line->substr(0, line->find(' '))] = *line;
  }
  // Under the table, what a field does when its caption cannot say it all.
  ASSERT_LT(line, lines.end()) << result.out;
  EXPECT_EQ(std::vector<std::string>(line + 1, lines.end()),
            std::vector<std::string>{
                "pDetalharNoMunicipio (Sem linha em branco após os totais): Só tira linhas em "
                "branco em volta dos totais; nada é detalhado por município."});
  ASSERT_EQ(rows.size(), 14u) << result.out;
  const std::map<std::string, std::vector<std::string>> expected = {
      {"pModelo", {"Modelo", "escolha", " 1 ", "1 = Detalhado ou 2 = Resumido"}},
      {"pDataInicial", {"Data inicial", "data", "01/01/2026", "aaaa-mm-dd"}},
      {"pTipoMovimento", {"Movimentos", "seleção", "1,2", "1 = Entradas ou 2 = Saídas"}},
      {"pCodigoCFOP", {"CFOPs", "seleção de CFOPs", "(vazio)", "5.102.001"}},
      {"pTipoTotal", {"escolha", "2 = Com linha de totalização"}},
      {"pImposto", {"Imposto", "escolha", " 1 ", "0 = Todos os impostos", "3 = ICMS-ST"}},
  };
  for (const auto& [name, mentions] : expected) {
    for (const std::string& mention : mentions) {
      EXPECT_THAT(rows.at(name), HasSubstr(mention)) << name;
    }
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
