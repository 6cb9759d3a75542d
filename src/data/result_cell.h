// One value of a database result row kept by value (TCell) while a row must outlive the
// statement's current one; TCellView (data/connection.h) borrows it from the statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nrw/data/connection.h"

namespace nrw {

struct TCell {
  TValueClass Class = TValueClass::vcNull;
  int64_t Integer = 0;
  double Float = 0.0;
  std::string Text;

  TCellView View() const { return {Class, Integer, Float, Text}; }
};

}  // namespace nrw
