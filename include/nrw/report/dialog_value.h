// The values a field of the report's dialog accepts, as the dialog itself would take them, and
// the one form each is handed to the report in. The report reads its parameters leniently (a
// value it cannot read takes its default); a host checks every value here first, so that a
// mistyped value is refused with a message instead of printing another report than asked.
//
//   date             dd/mm/aaaa (day and month may have one digit) or ISO aaaa-mm-dd, a real
//                    calendar date; kept as dd/mm/aaaa
//   integer          a whole number, or one of the field's choices; kept in decimal ("02" -> "2")
//   string           any text, or one of the field's choices
//   selection        codes, lists and intervals ("1,3,5-8"), empty for all; with choices, only
//                    their codes; kept as "1,3,5-8"
//   cfop-selection   the same of CFOP codes of 4 or 7 digits, also in their printed form
//                    ("5.102", "5.102.001"); kept in digits ("5102,5102001")
//
// A refused value raises EConvertError naming the field by its caption and name, the value and
// the expected form:
//   "Modelo (pModelo): 3 não é aceito; use 1 = Detalhado ou 2 = Resumido".
#pragma once

#include <string>
#include <string_view>

#include "nrw/report/report_template.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

NRW_API std::string AcceptedDialogValue(const DialogField& field, std::string_view typed);

// The field as messages name it: its caption and name, "Data inicial (pDataInicial)"; its name
// alone when it has no caption.
NRW_API std::string DialogFieldLabel(const DialogField& field);
// The field's kind for a listing: "data", "inteiro", "escolha", "texto", "seleção" or "seleção
// de CFOPs".
NRW_API std::string DialogKindText(const DialogField& field);
// What the field accepts, in words: "1 = Detalhado ou 2 = Resumido".
NRW_API std::string ExpectedDialogForm(const DialogField& field);
// The field's default as a dialog shows it, a date in its short form; a day named from the
// day the dialog opens says so: "01/12/2026 (primeiro dia do mês anterior)". Empty for an
// empty text.
NRW_API std::string DialogDefaultText(const DialogField& field);

}  // namespace nrw::report
