#include "nrw/rtl/variant.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/number_format.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"

// Booleans read as text "True"/"False" and as numbers 1/0; a text reads as a Boolean when it
// is "True"/"False" (any case) or a number (non-zero is true). A date reads as a number by its
// serial value, and as an integer by its day (the time dropped). A text reads as a date in the
// short date format (with an optional time) or in ISO form ("2026-01-31").

namespace nrw {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

[[noreturn]] void RaiseCannotConvert(TVarType from, std::string_view to) {
  throw EConvertError(
      fmt::format("Não é possível converter um valor {} em {}", VarTypeName(from), to));
}

int64_t RoundHalfAwayToInt64(double value, int64_t minimum, int64_t maximum) {
  const double rounded = std::round(value);  // half away from zero
  // 2^63 itself is out of range; every double below it converts exactly.
  if (!std::isfinite(rounded) || rounded < static_cast<double>(minimum) ||
      rounded >= -static_cast<double>(std::numeric_limits<int64_t>::min()) ||
      static_cast<int64_t>(rounded) > maximum) {
    throw EConvertError(fmt::format("Valor fora do intervalo de inteiros: {}", FloatToStr(value)));
  }
  return static_cast<int64_t>(rounded);
}

int64_t CheckRange(int64_t value, int64_t minimum, int64_t maximum) {
  if (value < minimum || value > maximum) {
    throw EConvertError(fmt::format("Valor fora do intervalo de inteiros: {}", value));
  }
  return value;
}

int64_t ToInteger(const Variant& variant, int64_t minimum, int64_t maximum) {
  return std::visit(
      Overloaded{
          [](std::monostate) -> int64_t { return 0; },
          [](bool value) -> int64_t { return value ? 1 : 0; },
          [&](int32_t value) -> int64_t { return CheckRange(value, minimum, maximum); },
          [&](int64_t value) -> int64_t { return CheckRange(value, minimum, maximum); },
          [&](double value) -> int64_t { return RoundHalfAwayToInt64(value, minimum, maximum); },
          [&](const std::string& value) -> int64_t {
            int64_t result = 0;
            if (!TryStrToInt64(value, result)) {
              throw EConvertError(fmt::format("'{}' não é um número inteiro válido", value));
            }
            return CheckRange(result, minimum, maximum);
          },
          [&](TDateTime value) -> int64_t {
            return CheckRange(static_cast<int64_t>(DateOf(value).Value), minimum, maximum);
          },
      },
      variant.Raw());
}

}  // namespace

std::string Variant::AsString() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return std::string(); },
                        [](bool value) { return std::string(value ? "True" : "False"); },
                        [](int32_t value) { return IntToStr(value); },
                        [](int64_t value) { return IntToStr(value); },
                        [](double value) { return FloatToStr(value); },
                        [](const std::string& value) { return value; },
                        [](TDateTime value) { return DateTimeToStr(value); },
                    },
                    value_);
}

int32_t Variant::AsInteger() const {
  return static_cast<int32_t>(
      ToInteger(*this, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t Variant::AsInt64() const {
  return ToInteger(*this, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

double Variant::AsDouble() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return 0.0; },
                        [](bool value) { return value ? 1.0 : 0.0; },
                        [](int32_t value) { return static_cast<double>(value); },
                        [](int64_t value) { return static_cast<double>(value); },
                        [](double value) { return value; },
                        [](const std::string& value) { return StrToFloat(value); },
                        [](TDateTime value) { return value.Value; },
                    },
                    value_);
}

bool Variant::AsBoolean() const {
  return std::visit(
      Overloaded{
          [](std::monostate) { return false; },
          [](bool value) { return value; },
          [](int32_t value) { return value != 0; },
          [](int64_t value) { return value != 0; },
          [](double value) { return value != 0.0; },
          [](const std::string& value) {
            if (SameText(TrimView(value), "True")) return true;
            if (SameText(TrimView(value), "False")) return false;
            double number = 0.0;
            if (TryStrToFloat(value, number)) return number != 0.0;
            throw EConvertError(fmt::format("'{}' não é um valor lógico válido", value));
          },
          [](TDateTime value) { return value.Value != 0.0; },
      },
      value_);
}

TDateTime Variant::AsDateTime() const {
  return std::visit(Overloaded{
                        [](std::monostate) { return TDateTime(); },
                        [](bool) -> TDateTime { RaiseCannotConvert(TVarType::varBoolean, "Date"); },
                        [](int32_t value) { return TDateTime(value); },
                        [](int64_t value) { return TDateTime(static_cast<double>(value)); },
                        [](double value) { return TDateTime(value); },
                        [](const std::string& value) {
                          TDateTime result;
                          if (TryStrToDateTime(value, result) || TryISOToDate(value, result)) {
                            return result;
                          }
                          throw EConvertError(fmt::format("'{}' não é uma data válida", value));
                        },
                        [](TDateTime value) { return value; },
                    },
                    value_);
}

std::string_view VarTypeName(TVarType type) {
  switch (type) {
    case TVarType::varNull:
      return "Null";
    case TVarType::varBoolean:
      return "Boolean";
    case TVarType::varInteger:
      return "Integer";
    case TVarType::varInt64:
      return "Int64";
    case TVarType::varDouble:
      return "Double";
    case TVarType::varString:
      return "String";
    case TVarType::varDate:
      return "Date";
  }
  return "Unknown";
}

}  // namespace nrw
