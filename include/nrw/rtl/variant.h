// Variant: a tagged value (null, Boolean, 32- and 64-bit integer, Double, text, date-time),
// and TVariantArray, the platform's variant open array (key lists, SQL parameters).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"

namespace nrw {

enum class TVarType { varNull, varBoolean, varInteger, varInt64, varDouble, varString, varDate };

class NRW_API Variant {
 public:
  Variant() = default;  // null
  Variant(bool value) : value_(value) {}
  Variant(int32_t value) : value_(value) {}
  Variant(int64_t value) : value_(value) {}
  Variant(double value) : value_(value) {}
  Variant(const char* value) : value_(std::string(value)) {}
  Variant(std::string value) : value_(std::move(value)) {}
  Variant(std::string_view value) : value_(std::string(value)) {}
  Variant(TDateTime value) : value_(value) {}

  TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
  bool IsNull() const { return value_.index() == 0; }

  // Conversions follow the dataset layer: a null reads as 0, false or the empty text; a text
  // that is no number raises EConvertError naming it; a Double reads as an integer rounded half
  // away from zero; a date reads as text in the short date format.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;

  // Same kind and same value (a null equals only a null).
  bool operator==(const Variant& other) const = default;

  const auto& Raw() const { return value_; }

 private:
  std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, TDateTime> value_;
};

using TVariantArray = std::vector<Variant>;

// Human-readable kind name for messages ("Integer", "String", ...).
NRW_API std::string_view VarTypeName(TVarType type);

}  // namespace nrw
