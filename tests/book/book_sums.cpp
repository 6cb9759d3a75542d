#include "book_sums.h"

#include <string>
#include <utility>

namespace nrw::book {

int64_t Cents(double value) {
  return static_cast<int64_t>(value * 100 + (value < 0 ? -0.5 : 0.5));
}

std::map<test_support::EfdKey, test_support::EfdSums> IcmsSums(IConnection& connection) {
  std::map<test_support::EfdKey, test_support::EfdSums> sums;
  for (const auto& [movement, table] : {std::pair{0, "ENT"}, std::pair{1, "SAI"}}) {
    auto statement = connection.Prepare(
        std::string("select CODIGOCFOP, ALIQIMPOSTO, sum(VALORCONTABIL), sum(BASEIMPOSTO), "
                    "sum(VALORIMPOSTO) from LCTOFIS") +
        table + "IMPOSTO where TIPOIMPOSTO = 1 group by CODIGOCFOP, ALIQIMPOSTO");
    while (statement->Step()) {
      test_support::EfdSums& s = sums[{movement, static_cast<int>(statement->ColumnInt64(0)),
                                       Cents(statement->ColumnDouble(1))}];
      s.Value = Cents(statement->ColumnDouble(2));
      s.Base = Cents(statement->ColumnDouble(3));
      s.Tax = Cents(statement->ColumnDouble(4));
    }
  }
  return sums;
}

}  // namespace nrw::book
