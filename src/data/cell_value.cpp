#include "data/cell_value.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/number_format.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

// 0001-01-01 and the day after 9999-12-31: the dates the calendar conversions can show.
constexpr double kFirstDate = -693593.0;
constexpr double kEndOfDates = 2958466.0;

struct TIntRange {
  int64_t Min;
  int64_t Max;
};

TIntRange RangeOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftSmallint:
      return {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()};
    case TFieldType::ftInteger:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    default:
      return {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
  }
}

bool IsWholeKind(TFieldType type) {
  return type == TFieldType::ftSmallint || type == TFieldType::ftInteger ||
         type == TFieldType::ftLargeint;
}

bool IsDateKind(TFieldType type) {
  return type == TFieldType::ftDate || type == TFieldType::ftDateTime;
}

const char* BoolText(bool value) {
  return value ? "True" : "False";
}

// "True"/"False" as the field shows them, and the usual spellings a user types.
bool TryTextToBool(std::string_view text, bool& result) {
  const std::string_view trimmed = TrimView(text);
  for (const char* yes : {"True", "T", "1", "Sim", "S", "Verdadeiro"}) {
    if (SameText(trimmed, yes)) return result = true, true;
  }
  for (const char* no : {"False", "F", "0", "Não", "N", "Falso"}) {
    if (SameText(trimmed, no)) return result = false, true;
  }
  return false;
}

bool TryTextToDateTime(std::string_view text, bool keep_time, TDateTime& result) {
  const std::string_view trimmed = TrimView(text);
  if (keep_time && TryStrToDateTime(trimmed, result)) return true;
  if (TryStrToDate(trimmed, result)) return true;
  if (TryISOToDate(trimmed, result)) {
    if (!keep_time) result = DateOf(result);
    return true;
  }
  return false;
}

[[noreturn]] void RaiseInvalidValue(std::string_view shown, const TCellContext& context) {
  throw EConvertError(fmt::format(
      "Valor '{}' inválido para o campo '{}' ({}) no conjunto de "
      "dados '{}'.",
      shown, context.Field, FieldTypeName(context.Type), DataSetDisplayName(context.DataSet)));
}

[[noreturn]] void RaiseOutOfRange(std::string_view shown, const TCellContext& context) {
  const TIntRange range = RangeOf(context.Type);
  throw EConvertError(
      fmt::format("Valor '{}' fora da faixa do campo '{}' ({}, de {} a {}) no "
                  "conjunto de dados '{}'.",
                  shown, context.Field, FieldTypeName(context.Type), range.Min, range.Max,
                  DataSetDisplayName(context.DataSet)));
}

[[noreturn]] void RaiseUnreadable(std::string_view shown, std::string_view wanted,
                                  const TCellContext& context) {
  throw EConvertError(
      fmt::format("Valor '{}' do campo '{}' no conjunto de dados '{}' não pode "
                  "ser lido como {}.",
                  shown, context.Field, DataSetDisplayName(context.DataSet), wanted));
}

TCellValue WholeInRange(int64_t value, const TCellContext& context) {
  const TIntRange range = RangeOf(context.Type);
  if (value < range.Min || value > range.Max) RaiseOutOfRange(IntToStr(value), context);
  return value;
}

TCellValue DateInRange(double days, const TCellContext& context) {
  if (!std::isfinite(days) || days < kFirstDate || days >= kEndOfDates) {
    RaiseInvalidValue(FloatToStr(days), context);
  }
  if (context.Type == TFieldType::ftDate) return DateOf(TDateTime(days)).Value;
  return days;
}

// A double as a whole number of the column's kind: it must be whole and fit.
TCellValue WholeFromDouble(double value, const TCellContext& context) {
  if (!std::isfinite(value) || std::trunc(value) != value) {
    RaiseInvalidValue(FloatToStr(value), context);
  }
  // 2^63 itself is out of range; every double below it converts exactly.
  if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) {
    RaiseOutOfRange(FloatToStr(value), context);
  }
  const auto whole = static_cast<int64_t>(value);
  const TIntRange range = RangeOf(context.Type);
  if (whole < range.Min || whole > range.Max) RaiseOutOfRange(FloatToStr(value), context);
  return whole;
}

// The text a value of the cell shows in messages.
std::string ShownValue(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return {};
    case TCellRef::Kind::Text:
      return std::string(value.Text);
    default:
      return CellAsString(value, context);
  }
}

int64_t RoundedWhole(double value, const TCellRef& ref, const TCellContext& context) {
  const double rounded = std::round(value);  // half away from zero
  if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 ||
      rounded >= 9223372036854775808.0) {
    RaiseUnreadable(ShownValue(ref, context), "LargeInt", context);
  }
  return static_cast<int64_t>(rounded);
}

}  // namespace

TStorageKind StorageOf(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftUnknown:
      return TStorageKind::skText;
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return TStorageKind::skReal;
    default:
      return TStorageKind::skInteger;
  }
}

TCellRef RefOf(const TCellValue& value) {
  switch (value.index()) {
    case 1:
      return TCellRef::OfInteger(std::get<int64_t>(value));
    case 2:
      return TCellRef::OfReal(std::get<double>(value));
    case 3:
      return TCellRef::OfText(std::get<std::string>(value));
    default:
      return TCellRef::Null();
  }
}

TCellValue ValueOf(const TCellRef& ref) {
  switch (ref.Which) {
    case TCellRef::Kind::Integer:
      return ref.Integer;
    case TCellRef::Kind::Real:
      return ref.Real;
    case TCellRef::Kind::Text:
      return std::string(ref.Text);
    case TCellRef::Kind::Null:
      break;
  }
  return {};
}

std::string DataSetDisplayName(const TDataSet* dataset) {
  if (dataset == nullptr) return "?";
  return dataset->Name().empty() ? dataset->ClassName() : dataset->Name();
}

// ---------------------------------------------------------------------------------------------
// Writes

TCellValue CellFromInteger(int64_t value, const TCellContext& context) {
  switch (context.Type) {
    case TFieldType::ftString:
      return IntToStr(value);
    case TFieldType::ftBoolean:
      return int64_t{value != 0};
    case TFieldType::ftFloat:
      return static_cast<double>(value);
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return DateInRange(static_cast<double>(value), context);
    default:
      return WholeInRange(value, context);
  }
}

TCellValue CellFromFloat(double value, const TCellContext& context) {
  switch (context.Type) {
    case TFieldType::ftString:
      return FloatToStr(value);
    case TFieldType::ftBoolean:
      if (std::isnan(value)) RaiseInvalidValue(FloatToStr(value), context);
      return int64_t{value != 0.0};
    case TFieldType::ftFloat:
      return value;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return DateInRange(value, context);
    default:
      return WholeFromDouble(value, context);
  }
}

TCellValue CellFromString(std::string_view value, const TCellContext& context) {
  if (context.Type == TFieldType::ftString) return std::string(value);
  if (TrimView(value).empty()) return {};
  if (IsWholeKind(context.Type)) {
    int64_t whole = 0;
    if (!TryStrToInt64(value, whole)) RaiseInvalidValue(value, context);
    const TIntRange range = RangeOf(context.Type);
    if (whole < range.Min || whole > range.Max) RaiseOutOfRange(TrimView(value), context);
    return whole;
  }
  if (context.Type == TFieldType::ftFloat) {
    double real = 0.0;
    if (!TryStrToFloat(value, real)) RaiseInvalidValue(value, context);
    return real;
  }
  if (IsDateKind(context.Type)) {
    TDateTime date;
    if (!TryTextToDateTime(value, context.Type == TFieldType::ftDateTime, date)) {
      RaiseInvalidValue(value, context);
    }
    return DateInRange(date.Value, context);
  }
  bool flag = false;
  if (!TryTextToBool(value, flag)) RaiseInvalidValue(value, context);
  return int64_t{flag};
}

TCellValue CellFromDateTime(TDateTime value, const TCellContext& context) {
  switch (context.Type) {
    case TFieldType::ftString:
      if (!std::isfinite(value.Value)) RaiseInvalidValue(FloatToStr(value.Value), context);
      return DateTimeToStr(value);
    case TFieldType::ftBoolean:
      RaiseInvalidValue(FloatToStr(value.Value), context);
    default:
      return CellFromFloat(value.Value, context);
  }
}

TCellValue CellFromBoolean(bool value, const TCellContext& context) {
  switch (context.Type) {
    case TFieldType::ftString:
      return std::string(BoolText(value));
    case TFieldType::ftFloat:
      return value ? 1.0 : 0.0;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      RaiseInvalidValue(BoolText(value), context);
    default:
      return int64_t{value};
  }
}

TCellValue CellFromVariant(const Variant& value, const TCellContext& context) {
  switch (value.VarType()) {
    case TVarType::varNull:
      return {};
    case TVarType::varBoolean:
      return CellFromBoolean(std::get<bool>(value.Raw()), context);
    case TVarType::varInteger:
      return CellFromInteger(std::get<int32_t>(value.Raw()), context);
    case TVarType::varInt64:
      return CellFromInteger(std::get<int64_t>(value.Raw()), context);
    case TVarType::varDouble:
      return CellFromFloat(std::get<double>(value.Raw()), context);
    case TVarType::varString:
      return CellFromString(std::get<std::string>(value.Raw()), context);
    case TVarType::varDate:
      return CellFromDateTime(std::get<TDateTime>(value.Raw()), context);
  }
  return {};
}

TCellValue CellFromCell(const TCellRef& value, TFieldType source_type,
                        const TCellContext& context) {
  if (value.IsNull()) return {};
  if (source_type == context.Type) return ValueOf(value);
  switch (source_type) {
    case TFieldType::ftString:
      return CellFromString(value.Text, context);
    case TFieldType::ftBoolean:
      return CellFromBoolean(value.Integer != 0, context);
    case TFieldType::ftFloat:
      return CellFromFloat(value.Real, context);
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      return CellFromDateTime(TDateTime(value.Real), context);
    default:
      return CellFromInteger(value.Integer, context);
  }
}

// ---------------------------------------------------------------------------------------------
// Reads

std::string CellAsString(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return {};
    case TCellRef::Kind::Text:
      return std::string(value.Text);
    case TCellRef::Kind::Integer:
      if (context.Type == TFieldType::ftBoolean) return BoolText(value.Integer != 0);
      return IntToStr(value.Integer);
    case TCellRef::Kind::Real:
      if (context.Type == TFieldType::ftDate) return DateToStr(TDateTime(value.Real));
      if (context.Type == TFieldType::ftDateTime) return DateTimeToStr(TDateTime(value.Real));
      return FloatToStr(value.Real);
  }
  return {};
}

int64_t CellAsLargeInt(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return 0;
    case TCellRef::Kind::Integer:
      return value.Integer;
    case TCellRef::Kind::Real:
      if (IsDateKind(context.Type)) return static_cast<int64_t>(std::trunc(value.Real));
      return RoundedWhole(value.Real, value, context);
    case TCellRef::Kind::Text: {
      int64_t whole = 0;
      if (!TryStrToInt64(value.Text, whole)) RaiseUnreadable(value.Text, "LargeInt", context);
      return whole;
    }
  }
  return 0;
}

int32_t CellAsInteger(const TCellRef& value, const TCellContext& context) {
  const int64_t whole = CellAsLargeInt(value, context);
  if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max()) {
    RaiseUnreadable(ShownValue(value, context), "Integer", context);
  }
  return static_cast<int32_t>(whole);
}

double CellAsFloat(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return 0.0;
    case TCellRef::Kind::Integer:
      return static_cast<double>(value.Integer);
    case TCellRef::Kind::Real:
      return value.Real;
    case TCellRef::Kind::Text: {
      double real = 0.0;
      if (!TryStrToFloat(value.Text, real)) RaiseUnreadable(value.Text, "Float", context);
      return real;
    }
  }
  return 0.0;
}

bool CellAsBoolean(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return false;
    case TCellRef::Kind::Integer:
      return value.Integer != 0;
    case TCellRef::Kind::Real:
      if (std::isnan(value.Real)) RaiseUnreadable(ShownValue(value, context), "Boolean", context);
      return value.Real != 0.0;
    case TCellRef::Kind::Text: {
      bool flag = false;
      if (!TryTextToBool(value.Text, flag)) RaiseUnreadable(value.Text, "Boolean", context);
      return flag;
    }
  }
  return false;
}

TDateTime CellAsDateTime(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return TDateTime(0.0);
    case TCellRef::Kind::Integer:
      if (context.Type == TFieldType::ftBoolean) {
        RaiseUnreadable(ShownValue(value, context), "DateTime", context);
      }
      return TDateTime(static_cast<double>(value.Integer));
    case TCellRef::Kind::Real:
      return TDateTime(value.Real);
    case TCellRef::Kind::Text: {
      TDateTime date;
      if (!TryTextToDateTime(value.Text, true, date)) {
        RaiseUnreadable(value.Text, "DateTime", context);
      }
      return date;
    }
  }
  return TDateTime(0.0);
}

Variant CellAsVariant(const TCellRef& value, const TCellContext& context) {
  switch (value.Which) {
    case TCellRef::Kind::Null:
      return {};
    case TCellRef::Kind::Text:
      return Variant(std::string(value.Text));
    case TCellRef::Kind::Real:
      if (IsDateKind(context.Type)) return Variant(TDateTime(value.Real));
      return Variant(value.Real);
    case TCellRef::Kind::Integer:
      break;
  }
  switch (context.Type) {
    case TFieldType::ftBoolean:
      return Variant(value.Integer != 0);
    case TFieldType::ftLargeint:
      return Variant(value.Integer);
    default:
      return Variant(static_cast<int32_t>(value.Integer));
  }
}

// ---------------------------------------------------------------------------------------------
// Order

int CompareReals(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return a_nan == b_nan ? 0 : (a_nan ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareCells(const TCellRef& a, const TCellRef& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
  switch (a.Which) {
    case TCellRef::Kind::Integer:
      return a.Integer < b.Integer ? -1 : (b.Integer < a.Integer ? 1 : 0);
    case TCellRef::Kind::Real:
      return CompareReals(a.Real, b.Real);
    case TCellRef::Kind::Text: {
      const int c = a.Text.compare(b.Text);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TCellRef::Kind::Null:
      break;
  }
  return 0;
}

}  // namespace nrw
