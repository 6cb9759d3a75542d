#include "nrw/book/nfe_figures.h"

#include <tuple>
#include <utility>

#include "nrw/book/nfe_booking.h"

namespace nrw::book {

void TNfeFigures::Read(const std::filesystem::path& path, const std::string& name) {
  TNfeFile file = ReadNfe(path, name);
  if (auto* invoice = std::get_if<TNfeInvoice>(&file)) {
    if (keys_.insert(invoice->Key).second) invoices_.push_back({name, std::move(*invoice)});
  } else if (const auto* cancellation = std::get_if<TNfeCancellation>(&file)) {
    cancelled_.insert(cancellation->Key);
  }
}

std::vector<TFileFigures> TNfeFigures::Figures(const TNfeFiguresOptions& options) const {
  std::map<std::tuple<std::string, int, int>, TFileFigures> months;
  for (const TRead& read : invoices_) {
    const TNfeInvoice& invoice = read.Invoice;
    const TNfeSide side = OwnSide(invoice, options.OwnCnpjs, read.Name);
    TFileFigures& figures = months[{side.Cnpj, side.Day.Year, side.Day.Month}];
    if (figures.Documents == 0) {
      figures.Source = "NF-e";
      figures.Cnpj = side.Cnpj;
      figures.Establishment = std::stoi(side.Cnpj.substr(8, 4));
      figures.First = figures.Last = side.Day;
    }
    ++figures.Documents;
    figures.First = std::min(figures.First, side.Day);
    figures.Last = std::max(figures.Last, side.Day);
    if (cancelled_.contains(invoice.Key)) continue;
    std::vector<TDocumentLine> lines;
    const int movement = side.Movement == TMovement::Entrada ? 0 : 1;
    for (const TNfeLineGroup& group : GroupItems(invoice, !side.Issued, options.CfopMap)) {
      lines.push_back({{movement, group.Cfop, group.Rate}, "", group.Value, group.Base, group.Tax});
    }
    AddDocument(figures.Lines, lines);
  }
  std::vector<TFileFigures> result;
  for (auto& [key, figures] : months) result.push_back(std::move(figures));
  return result;
}

}  // namespace nrw::book
