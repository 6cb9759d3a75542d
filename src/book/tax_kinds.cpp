#include "nrw/book/tax_kinds.h"

#include <fmt/format.h>

#include <mutex>

#include "data/named_params.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"
#include "nrw/services/power_param.h"

namespace nrw {
namespace {

struct TSelectionStore {
  std::mutex Mutex;
  TTaxSelection Selection;
};

TSelectionStore& Store() {
  static TSelectionStore store;
  return store;
}

std::string TextOf(const IStatement& statement, int column) {
  if (statement.ValueClass(column) == TValueClass::vcNull) return {};
  return Trim(statement.ColumnText(column));
}

}  // namespace

const std::vector<TTaxKind>& StandardTaxKinds() {
  static const std::vector<TTaxKind> kinds = {
      {1, "Imposto sobre Circulação de Mercadorias e Serviços", "ICMS"},
      {2, "Imposto sobre Produtos Industrializados", "IPI"},
      {3, "ICMS devido por substituição tributária", "ICMS-ST"},
  };
  return kinds;
}

void WriteStandardTaxKinds(IConnection& connection) {
  for (const TTaxKind& kind : StandardTaxKinds()) {
    const auto statement = PrepareNamed(
        connection,
        "insert into IMPOSTO (TIPOIMPOSTO, NOMEIMPOSTO, SIGLAIMPOSTO) values (:c, :n, :s)",
        {{"c", Variant(kind.Code)}, {"n", Variant(kind.Name)}, {"s", Variant(kind.ShortName)}});
    statement->Step();
  }
}

std::optional<std::vector<TTaxKind>> ReadTaxKinds(IConnection& connection) {
  if (!connection.TableExists(kTaxKindTable)) return std::nullopt;
  std::vector<TTaxKind> kinds;
  const auto statement = connection.Prepare(
      "select TIPOIMPOSTO, NOMEIMPOSTO, SIGLAIMPOSTO from IMPOSTO where TIPOIMPOSTO is not null "
      "order by TIPOIMPOSTO");
  while (statement->Step()) {
    TTaxKind kind{statement->ColumnInt64(0), TextOf(*statement, 1), TextOf(*statement, 2)};
    if (kind.ShortName.empty()) kind.ShortName = kind.Name;
    if (kind.ShortName.empty()) kind.ShortName = IntToStr(kind.Code);
    kinds.push_back(std::move(kind));
  }
  return kinds;
}

std::string TaxKindText(int64_t code, const std::optional<std::vector<TTaxKind>>& kinds) {
  if (kinds) {
    for (const TTaxKind& kind : *kinds) {
      if (kind.Code == code) return kind.ShortName;
    }
  }
  return IntToStr(code);
}

void SetTaxSelection(const TTaxSelection& selection) {
  TSelectionStore& store = Store();
  const std::lock_guard lock(store.Mutex);
  store.Selection = selection;
}

TTaxSelection TaxSelection() {
  TSelectionStore& store = Store();
  const std::lock_guard lock(store.Mutex);
  return store.Selection;
}

TTaxSelection TaxSelectionOf(TnpqPowerParam& dialog,
                             const std::optional<std::vector<TTaxKind>>& kinds) {
  const TnpqParamItem* field = dialog.FindParam(kTaxKindField);
  if (field == nullptr) return {};
  const std::string text = Trim(field->AsString());
  int64_t code = 0;
  if (!TryStrToInt64(text, code)) {
    throw EConvertError(fmt::format("{}={}: não é um código de imposto", kTaxKindField, text));
  }
  if (code == kEveryTaxKind) return {};
  return {code, TaxKindText(code, kinds)};
}

}  // namespace nrw
