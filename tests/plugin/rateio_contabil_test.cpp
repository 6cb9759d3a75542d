// How a document's accounting value is shared out between its tax lines.
#include "plugin/rateio_contabil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace nrw::plugin {
namespace {

using ::testing::ElementsAreArray;

struct CasoRateio {
  const char* nome;
  std::vector<TLinhaRateio> linhas;  // {document, tax kind, accounting value, base}
  std::vector<double> parcelas;
};

class Rateio : public ::testing::TestWithParam<CasoRateio> {};

TEST_P(Rateio, SharesEachDocumentsValueOutOverItsLines) {
  EXPECT_THAT(RatearValorContabil(GetParam().linhas), ElementsAreArray(GetParam().parcelas));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rateio,
    ::testing::Values(
        CasoRateio{"no_lines", {}, {}}, CasoRateio{"single_untaxed_line", {{1, 1, 75, 0}}, {75}},
        CasoRateio{"base_stands_for_the_value", {{1, 1, 80, 50}}, {50}},
        CasoRateio{"negative_base", {{1, 1, 80, -10}}, {-10}},
        CasoRateio{"kinds_repeat_the_value",
                   {{1, 1, 100, 0}, {1, 2, 100, 0}, {1, 3, 100, 0}},
                   {100, 0, 0}},
        CasoRateio{"one_kind_splits_the_value",
                   {{1, 1, 100, 0}, {1, 1, 200, 0}, {1, 1, 300, 0}},
                   {100, 200, 300}},
        CasoRateio{"equal_documents_never_merge", {{1, 1, 40, 0}, {2, 1, 40, 0}}, {40, 40}},
        CasoRateio{"taxed_kind_then_untaxed", {{1, 1, 100, 100}, {1, 2, 100, 0}}, {100, 0}},
        CasoRateio{"untaxed_kind_then_taxed", {{1, 2, 100, 0}, {1, 1, 100, 100}}, {0, 100}},
        CasoRateio{"the_first_kind_carries_its_bases_alone",
                   {{1, 1, 100, 100}, {1, 3, 100, 135}},
                   {100, 0}},
        CasoRateio{
            "a_base_of_another_kind_does_not_count", {{1, 1, 100, 0}, {1, 2, 100, 50}}, {100, 0}},
        CasoRateio{"amounts_below_one_real_by_kind_not_by_sum",
                   {{1, 1, 0.30, 0}, {1, 1, 0.60, 0}, {1, 2, 0.90, 0}},
                   {0.30, 0.60, 0}},
        CasoRateio{"the_same_a_hundred_times_larger",
                   {{1, 1, 30, 0}, {1, 1, 60, 0}, {1, 2, 90, 0}},
                   {30, 60, 0}},
        CasoRateio{"taxed_and_untaxed_documents", {{1, 1, 100, 80}, {2, 1, 50, 0}}, {80, 50}},
        CasoRateio{"the_first_kind_carries_all_its_lines",
                   {{1, 1, 60, 0}, {1, 1, 40, 0}, {1, 2, 60, 0}},
                   {60, 40, 0}},
        CasoRateio{"the_lowest_kind_carries_in_any_order", {{1, 2, 50, 0}, {1, 1, 50, 0}}, {0, 50}},
        CasoRateio{
            "the_lowest_kind_carries_a_smaller_value", {{1, 2, 70, 0}, {1, 1, 50, 0}}, {0, 50}},
        CasoRateio{"interleaved_documents",
                   {{1, 1, 5, 0}, {2, 1, 5, 0}, {1, 2, 5, 0}, {2, 2, 7, 0}},
                   {5, 5, 0, 0}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Rateio, ANanBaseCountsAsABase) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto parcelas =
      RatearValorContabil(std::vector<TLinhaRateio>{{1, 1, 80, nan}, {1, 2, 80, 0}});
  ASSERT_EQ(parcelas.size(), 2u);
  EXPECT_TRUE(std::isnan(parcelas[0]));
  EXPECT_EQ(parcelas[1], 0);
}

// Whatever the order of the lines, each line keeps its share.
TEST(Rateio, SharesDoNotDependOnTheOrderOfTheLines) {
  std::mt19937 aleatorio(7);
  for (int rodada = 0; rodada < 200; ++rodada) {
    std::vector<TLinhaRateio> linhas;
    const int quantas = std::uniform_int_distribution<int>(1, 12)(aleatorio);
    for (int i = 0; i < quantas; ++i) {
      const int documento = std::uniform_int_distribution<int>(1, 3)(aleatorio);
      const int tipo = std::uniform_int_distribution<int>(1, 3)(aleatorio);
      const double valor = std::uniform_int_distribution<int>(1, 4)(aleatorio) * 25;
      const double base = std::bernoulli_distribution(0.2)(aleatorio) ? valor : 0;
      linhas.push_back({documento, tipo, valor, base});
    }
    const auto parcelas = RatearValorContabil(linhas);
    std::vector<size_t> ordem(linhas.size());
    std::iota(ordem.begin(), ordem.end(), 0);
    std::shuffle(ordem.begin(), ordem.end(), aleatorio);
    std::vector<TLinhaRateio> embaralhadas;
    for (const size_t i : ordem) embaralhadas.push_back(linhas[i]);
    const auto depois = RatearValorContabil(embaralhadas);
    for (size_t i = 0; i < ordem.size(); ++i) {
      ASSERT_EQ(depois[i], parcelas[ordem[i]]) << "round " << rodada << ", line " << ordem[i];
    }
  }
}

}  // namespace
}  // namespace nrw::plugin
