// One value of a database result row, as the connections read it before it goes into a dataset
// field: borrowed from the statement (TCellView) or kept by value (TCell) while a row must
// outlive the statement's current one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/connection.h"

namespace nrw {

struct TCellView {
  TValueClass Class = TValueClass::vcNull;
  int64_t Integer = 0;
  double Float = 0.0;
  std::string_view Text;
};

struct TCell {
  TValueClass Class = TValueClass::vcNull;
  int64_t Integer = 0;
  double Float = 0.0;
  std::string Text;

  TCellView View() const { return {Class, Integer, Float, Text}; }
};

}  // namespace nrw
