#include "nrw/book/cfop_format.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace nrw {
namespace {

TEST(FormatarCFOPTest, SeparatesBaseAndBreakdown) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"5102", "5.102"}, {"5102001", "5.102.001"}, {"5102999", "5.102.999"},
      {"510", "510"},    {"51020", "51020"},       {"", ""},
      {"51a2", "51a2"},  {"5.102", "5.102"},       {"-102", "-102"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(FormatarCFOP(code), text) << code;
}

}  // namespace
}  // namespace nrw
