#include "nrwhost/tax_kind_choices.h"

#include <algorithm>

#include "nrw/data/connection.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"
#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

void OfferTaxKinds(report::TReportTemplate& report_template,
                   const std::optional<std::vector<TTaxKind>>& kinds) {
  const auto field =
      std::find_if(report_template.Dialog.begin(), report_template.Dialog.end(),
                   [](const report::DialogField& f) { return SameText(f.Name, kTaxKindField); });
  if (field == report_template.Dialog.end()) return;
  field->Choices.clear();
  if (!kinds) return;
  field->Choices.push_back({IntToStr(kEveryTaxKind), "Todos os impostos"});
  for (const TTaxKind& kind : *kinds) {
    if (kind.Code == kEveryTaxKind) continue;  // 0 is every kind, whatever the table says
    field->Choices.push_back({IntToStr(kind.Code), kind.ShortName});
  }
}

std::optional<std::vector<TTaxKind>> BookTaxKinds(const std::string& database) {
  if (database.empty()) return StandardTaxKinds();
  return OnDatabase(database, [&] {
    const auto connection = OpenConnection(database, true);
    return ReadTaxKinds(*connection);
  });
}

}  // namespace nrw::nrwhost
