// The choices of the dialog's tax field (pImposto) from a book, in place of the template's (the
// kinds `init` writes): "Todos os impostos" (0) and each kind of the book's IMPOSTO table by its
// short name; for a book without the table any whole number, the kinds being named by code there.
// A template without the field is left as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "nrw/book/tax_kinds.h"
#include "nrw/report/report_template.h"

namespace nrw::nrwhost {

void OfferTaxKinds(report::TReportTemplate& report_template,
                   const std::optional<std::vector<TTaxKind>>& kinds);

// The kinds of the book `database` (a file or URL, opened read only for the look-up), or, with
// no book named, the standard kinds that `init` writes. Opening errors as OnDatabase says.
std::optional<std::vector<TTaxKind>> BookTaxKinds(const std::string& database);

}  // namespace nrw::nrwhost
