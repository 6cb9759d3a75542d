// Cell values of the table core and their conversions.
//
// A column stores one of three physical kinds: whole numbers (SmallInt, Integer, LargeInt and
// Boolean as 0/1), doubles (Float, Date and DateTime as days since 1899-12-30) or text (String).
// TCellValue is an owned value of a column's physical kind (or null); TCellRef is a read-only view
// of one, from a row of the store or from an edit or key buffer.
//
// Writes convert the caller's value to the column's kind and check its range: 40000 does not fit
// a SmallInt, 12.5 is no Integer, "abc" is no number. Reads convert the stored value to what the
// caller asks for; a null reads as 0, false, the empty text or the zero date. Every failure is an
// EConvertError naming the value, the field and the dataset.
//
// An empty text written to a column that is not String clears it (null), as a cleared edit box
// does; a String column keeps the empty text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "nrw/data/dataset.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/variant.h"

namespace nrw {

enum class TStorageKind : uint8_t { skInteger, skReal, skText };

TStorageKind StorageOf(TFieldType type);

// Null, a whole number, a double or a text, by the column's physical kind.
using TCellValue = std::variant<std::monostate, int64_t, double, std::string>;

struct TCellRef {
  enum class Kind : uint8_t { Null, Integer, Real, Text };
  Kind Which = Kind::Null;
  int64_t Integer = 0;
  double Real = 0.0;
  std::string_view Text;

  bool IsNull() const { return Which == Kind::Null; }
  static TCellRef Null() { return {}; }
  static TCellRef OfInteger(int64_t value) { return {Kind::Integer, value, 0.0, {}}; }
  static TCellRef OfReal(double value) { return {Kind::Real, 0, value, {}}; }
  static TCellRef OfText(std::string_view value) { return {Kind::Text, 0, 0.0, value}; }
};

TCellRef RefOf(const TCellValue& value);
TCellValue ValueOf(const TCellRef& ref);

// Who a value belongs to, for messages. The dataset's name is looked up only when one is needed.
struct TCellContext {
  TFieldType Type = TFieldType::ftUnknown;
  std::string_view Field;
  const TDataSet* DataSet = nullptr;
};

// The dataset as messages name it: its component name, or its class name when it has none.
std::string DataSetDisplayName(const TDataSet* dataset);

// Writes: the caller's value in the column's kind.
TCellValue CellFromInteger(int64_t value, const TCellContext& context);
TCellValue CellFromFloat(double value, const TCellContext& context);
TCellValue CellFromString(std::string_view value, const TCellContext& context);
TCellValue CellFromDateTime(TDateTime value, const TCellContext& context);
TCellValue CellFromBoolean(bool value, const TCellContext& context);
TCellValue CellFromVariant(const Variant& value, const TCellContext& context);
// A value read from a column of kind `source_type`, for a column of the context's kind.
TCellValue CellFromCell(const TCellRef& value, TFieldType source_type, const TCellContext& context);

// Reads: the stored value of a column of the context's kind, as the caller asks.
std::string CellAsString(const TCellRef& value, const TCellContext& context);
int64_t CellAsLargeInt(const TCellRef& value, const TCellContext& context);
int32_t CellAsInteger(const TCellRef& value, const TCellContext& context);
double CellAsFloat(const TCellRef& value, const TCellContext& context);
bool CellAsBoolean(const TCellRef& value, const TCellContext& context);
TDateTime CellAsDateTime(const TCellRef& value, const TCellContext& context);
Variant CellAsVariant(const TCellRef& value, const TCellContext& context);

// Order of two values of one physical kind: null first; whole numbers and doubles by value
// (-0 equals 0, NaN after every number); texts by their UTF-8 bytes (no collation, no case
// folding, so "Z" sorts before "a" and accented letters after every ASCII letter).
int CompareCells(const TCellRef& a, const TCellRef& b);
int CompareReals(double a, double b);

}  // namespace nrw
