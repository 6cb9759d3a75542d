// The tax kinds of a fiscal book and the one kind a run reads.
//
// The book names its kinds in the table IMPOSTO (TIPOIMPOSTO, NOMEIMPOSTO, SIGLAIMPOSTO); the
// tax rows carry the code in TIPOIMPOSTO. `init` and `demo` write the standard kinds (1 ICMS,
// 2 IPI, 3 ICMS-ST); a book without the table still prints, its kinds named by their codes.
//
// The kind is the host's choice, made from the report's dialog field pImposto (a TIPOIMPOSTO
// code, 0 for every kind) before the report starts: the data provider then reads the tax rows of
// that kind only, so that everything built from them (totals, documents, the complementary
// entries matched to their lines) sees one kind, and the page header names it. A dialog without
// the field reads every kind, as reports did before there was a choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "nrw/rtl/export.h"

namespace nrw {

class IConnection;
class TnpqPowerParam;

struct NRW_API TTaxKind {
  int64_t Code = 0;
  std::string Name;       // NOMEIMPOSTO: "Imposto sobre Produtos Industrializados"
  std::string ShortName;  // SIGLAIMPOSTO, printed: "IPI"
};

inline constexpr std::string_view kTaxKindTable = "IMPOSTO";
inline constexpr std::string_view kTaxKindField = "pImposto";
inline constexpr int64_t kEveryTaxKind = 0;

// The kinds `init` and `demo` write, in code order.
NRW_API const std::vector<TTaxKind>& StandardTaxKinds();
// Inserts the standard kinds into an empty IMPOSTO table.
NRW_API void WriteStandardTaxKinds(IConnection& connection);

// The book's kinds in code order; none when the book has no IMPOSTO table. A short name left
// empty reads as the name, and both empty as the code.
NRW_API std::optional<std::vector<TTaxKind>> ReadTaxKinds(IConnection& connection);

// How a kind is printed: its short name in `kinds`, else its code ("4").
NRW_API std::string TaxKindText(int64_t code, const std::optional<std::vector<TTaxKind>>& kinds);

// The kind the data provider reads; kEveryTaxKind (the default) for every kind.
struct NRW_API TTaxSelection {
  int64_t Code = kEveryTaxKind;
  std::string Text;  // as the header prints it: "ICMS"; empty for every kind
};

NRW_API void SetTaxSelection(const TTaxSelection& selection);
NRW_API TTaxSelection TaxSelection();

// The selection of the dialog's pImposto (kEveryTaxKind when the dialog has no such field),
// named from the book's kinds.
NRW_API TTaxSelection TaxSelectionOf(TnpqPowerParam& dialog,
                                     const std::optional<std::vector<TTaxKind>>& kinds);

}  // namespace nrw
