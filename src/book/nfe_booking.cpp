#include "nrw/book/nfe_booking.h"

#include <fmt/format.h>

#include "nrw/book/import_error.h"
#include "nrw/data/connection.h"

namespace nrw::book {

TNfeSide OwnSide(const TNfeInvoice& invoice, const std::set<std::string>& own,
                 const std::string& name) {
  const std::string issuer = DigitsOf(invoice.Issuer.Document);
  const std::string receiver = DigitsOf(invoice.Receiver.Document);
  const bool issued = own.contains(issuer);
  if (!issued && !own.contains(receiver)) {
    throw EImportError(fmt::format(
        "{}: a NF-e {} não é de nenhum estabelecimento do banco (emitente {}, destinatário {}); "
        "indique o CNPJ do estabelecimento com --cnpj",
        name, invoice.Key, invoice.Issuer.Document,
        invoice.Receiver.Document.empty() ? "nenhum" : invoice.Receiver.Document));
  }
  TNfeSide side;
  side.Issued = issued;
  side.Cnpj = issued ? issuer : receiver;
  side.Movement = (invoice.Direction == 1) == issued ? TMovement::Saida : TMovement::Entrada;
  side.Day = side.Movement == TMovement::Entrada && invoice.Moved ? *invoice.Moved : invoice.Issued;
  return side;
}

std::set<std::string> BookCnpjs(IConnection& connection) {
  std::set<std::string> cnpjs;
  auto statement = connection.Prepare("select CNPJ from ESTAB");
  while (statement->Step()) {
    if (statement->ValueClass(0) == TValueClass::vcNull) continue;
    const std::string digits = DigitsOf(statement->ColumnText(0));
    if (digits.size() == 14) cnpjs.insert(digits);
  }
  return cnpjs;
}

int OwnCfop(int cfop, const std::map<int, int>& map) {
  if (const auto found = map.find(cfop); found != map.end()) return found->second;
  const int first = cfop / 1000;
  if (first >= 5) return cfop - 4000;
  return cfop + 4000;
}

std::vector<TNfeLineGroup> GroupItems(const TNfeInvoice& invoice, bool map_cfops,
                                      const std::map<int, int>& map) {
  std::vector<TNfeLineGroup> groups;
  for (const TNfeItem& item : invoice.Items) {
    const int cfop = map_cfops ? OwnCfop(item.Cfop, map) : item.Cfop;
    TNfeLineGroup* group = nullptr;
    for (TNfeLineGroup& candidate : groups) {
      if (candidate.Cst == item.Cst && candidate.Cfop == cfop && candidate.Rate == item.Rate) {
        group = &candidate;
      }
    }
    if (group == nullptr) {
      groups.push_back({item.Cst, cfop, item.Rate});
      group = &groups.back();
    }
    group->Value += item.OperationValue();
    group->Base += item.Base;
    group->Tax += item.Tax;
    group->StBase += item.StBase;
    group->StTax += item.StTax;
    group->IpiBase += item.IpiBase;
    group->Ipi += item.Ipi;
    if (group->StRate == 0) group->StRate = item.StRate;
    if (group->IpiRate == 0) group->IpiRate = item.IpiRate;
  }
  return groups;
}

}  // namespace nrw::book
