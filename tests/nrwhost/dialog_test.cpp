// nrwhost dialog: each change goes through the report's DoParamChange; the listing shows the
// resulting values and states.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <ostream>
#include <sstream>

#include "host_fixture.h"
#include "nrw/rtl/date_time.h"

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
      {"pDataInicial", {"Data inicial", "data", "(primeiro dia do mês anterior)", "aaaa-mm-dd"}},
      {"pDataFinal", {"Data final", "data", "(último dia do mês anterior)", "aaaa-mm-dd"}},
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

// The period the dialog opens on: the month before the day of --now.
struct DefaultPeriodCase {
  const char* name;
  const char* now;
  std::vector<std::string> params;
  const char* initial;
  const char* final_date;
};

void PrintTo(const DefaultPeriodCase& test_case, std::ostream* os) {
  *os << test_case.name;
}

// The listing's second table: each field's row by name.
std::map<std::string, std::string> FieldRows(const std::string& listing) {
  const std::vector<std::string> lines = SplitLines(listing);
  std::map<std::string, std::string> rows;
  auto line = std::find(lines.begin(), lines.end(), std::string());
  if (line == lines.end()) return rows;
  for (line += 2; line < lines.end() && !line->empty(); ++line) {
    rows[line->substr(0, line->find(' '))] = *line;
  }
  return rows;
}

class DefaultPeriodTest : public HostTest,
                          public ::testing::WithParamInterface<DefaultPeriodCase> {};

TEST_P(DefaultPeriodTest, IsTheMonthBeforeTheDayUnlessAValueIsGiven) {
  std::vector<std::string> args{"dialog", "--now", GetParam().now};
  for (const std::string& param : GetParam().params) args.insert(args.end(), {"--param", param});
  const HostResult result = Host(args);
  ASSERT_EQ(result.status, 0) << result.err;
  const auto fields = ParseDialogListing(result.out);
  EXPECT_EQ(fields.at("pDataInicial").value, GetParam().initial);
  EXPECT_EQ(fields.at("pDataFinal").value, GetParam().final_date);
  // The defaults are the day's whatever was given, and say which days they are.
  const auto rows = FieldRows(result.out);
  ASSERT_EQ(rows.size(), 14u) << result.out;
  TDateTime now;
  ASSERT_TRUE(TryStrToDateTime(GetParam().now, now) || TryStrToDate(GetParam().now, now));
  int year = 0, month = 0, day = 0;
  DecodeDate(now, year, month, day);
  const TDateTime first = month == 1 ? EncodeDate(year - 1, 12, 1) : EncodeDate(year, month - 1, 1);
  const TDateTime last = TDateTime(EncodeDate(year, month, 1).Value - 1);
  EXPECT_THAT(rows.at("pDataInicial"),
              HasSubstr(DateToStr(first) + " (primeiro dia do mês anterior)"));
  EXPECT_THAT(rows.at("pDataFinal"), HasSubstr(DateToStr(last) + " (último dia do mês anterior)"));
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, DefaultPeriodTest,
    ::testing::Values(
        DefaultPeriodCase{"MidMonth", "15/03/2026 10:30", {}, "01/02/2026", "28/02/2026"},
        DefaultPeriodCase{"FirstOfJanuary", "01/01/2027 00:00", {}, "01/12/2026", "31/12/2026"},
        DefaultPeriodCase{"MarchOfALeapYear", "10/03/2024", {}, "01/02/2024", "29/02/2024"},
        DefaultPeriodCase{"ThirtyFirst", "31/05/2026 23:59", {}, "01/04/2026", "30/04/2026"},
        DefaultPeriodCase{"GivenStart",
                          "15/03/2026 10:30",
                          {"pDataInicial=01/01/2026"},
                          "01/01/2026",
                          "28/02/2026"},
        DefaultPeriodCase{"GivenPeriod",
                          "01/01/2027 00:00",
                          {"pDataInicial=2026-03-01", "pDataFinal=31/03/2026"},
                          "01/03/2026",
                          "31/03/2026"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without --now the day is today's: a run on the same day prints the same period.
TEST_F(DefaultPeriodTest, WithoutNowIsTheMonthBeforeToday) {
  const auto expected = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const int month = local.tm_mon + 1;
    const int year = local.tm_year + 1900;
    return DateToStr(month == 1 ? EncodeDate(year - 1, 12, 1) : EncodeDate(year, month - 1, 1));
  };
  const std::string before = expected();
  const HostResult result = Host({"dialog"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string shown = ParseDialogListing(result.out).at("pDataInicial").value;
  // A month may turn over while the command runs.
  EXPECT_THAT(shown, ::testing::AnyOf(before, expected()));
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
