// One record (line) of an EFD ICMS/IPI file: its fields between the pipes and the typed reading
// of each, by the field's number in the official layout (1 is REG).
//
// A record may have fewer trailing fields than the newest layout (older versions): a missing
// field reads as empty. Empty means "not informed": the readers give std::nullopt, never zero.
// A field that does not hold what its kind needs raises EImportError naming the file, the line,
// the record and the field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "nrw/rtl/export.h"

namespace nrw::book {

// A day as the book stores it (ISO text YYYY-MM-DD).
struct NRW_API TCivilDay {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  std::string Iso() const;
  std::string Text() const;  // dd/mm/aaaa, as messages show it
  auto operator<=>(const TCivilDay&) const = default;
};

// The digits of a text (a CNPJ as written: "12.345.678/0001-90" -> "12345678000190").
NRW_API std::string DigitsOf(std::string_view text);

class NRW_API TEfdRecord {
 public:
  // Fields between the pipes; fields[0] is the record's name.
  void Assign(const std::string* file, int64_t line, const std::vector<std::string_view>& fields);

  std::string_view Name() const { return fields_.front(); }
  int64_t Line() const { return line_; }
  int FieldCount() const { return static_cast<int>(fields_.size()); }

  std::string_view Text(int field) const;
  // Raises when the field is empty.
  std::string_view RequiredText(int field) const;
  // A whole number (digits only).
  std::optional<int64_t> Integer(int field) const;
  // A decimal with a comma and at most `decimals` decimals, in units of 10^-decimals.
  std::optional<int64_t> Decimal(int field, int decimals) const;
  // ddmmaaaa.
  std::optional<TCivilDay> Date(int field) const;

  // An error at this record's field: "FILE, linha N, registro REG, campo NAME: problem".
  [[noreturn]] void Fail(int field, std::string_view problem) const;
  // An error at this record: "FILE, linha N, registro REG: problem".
  [[noreturn]] void FailRecord(std::string_view problem) const;

 private:
  const std::string* file_ = nullptr;
  int64_t line_ = 0;
  std::vector<std::string_view> fields_;
};

// The layout's name of a field of a record ("VL_BC_ICMS"), or "N" for one the layout table
// does not name.
NRW_API std::string FieldName(std::string_view record, int field);
// The number of fields of the record in the oldest and in the newest layout the reader knows;
// {0, 0} for a record it does not read.
struct NRW_API TFieldCounts {
  int Fewest = 0;
  int Most = 0;
};
NRW_API TFieldCounts FieldCountsOf(std::string_view record);

}  // namespace nrw::book
