#include "nrw/book/efd_figures.h"

#include <utility>

#include "nrw/book/efd_reader.h"
#include "nrw/book/import_error.h"

namespace nrw::book {
namespace {

bool IsDocument(std::string_view name) {
  return name == "C100" || name == "C500" || name == "D100" || name == "D500";
}

bool IsAnalytic(std::string_view name) {
  return name == "C190" || name == "C590" || name == "D190" || name == "D590";
}

// What of a C170 item names the operation of the analytic record that sums it.
struct TItem {
  std::string Cst;
  int64_t Cfop = 0;
  int64_t Rate = 0;
  std::string Operation;  // COD_NAT
};

// The analytic record with what ties it to its items.
struct TAnalytic {
  std::string Cst;
  TDocumentLine Line;
};

class TFiguresReader {
 public:
  explicit TFiguresReader(TFileFigures& figures) : figures_(figures) {}

  void Take(const TEfdRecord& record) {
    const std::string_view name = record.Name();
    if (name == "0000") {
      figures_.Cnpj = std::string(record.RequiredText(7));
      if (figures_.Cnpj.size() != 14) record.Fail(7, "CNPJ inválido (14 dígitos)");
      figures_.Establishment = std::stoi(figures_.Cnpj.substr(8, 4));
      figures_.First = record.Date(4).value_or(TCivilDay{});
      figures_.Last = record.Date(5).value_or(TCivilDay{});
    } else if (IsDocument(name)) {
      Close();
      open_ = true;
      const std::string_view operation = record.RequiredText(2);
      if (operation != "0" && operation != "1") record.Fail(2, "indicador de operação inválido");
      movement_ = operation == "0" ? 0 : 1;
      const std::string_view situation = record.Text(6);
      skip_ = situation >= "02" && situation <= "05";
      late_ = situation == "01" || situation == "07";
    } else if (name == "C170") {
      if (!open_ || skip_) return;
      items_.push_back({std::string(record.Text(10)), record.Integer(11).value_or(0),
                        record.Decimal(14, 2).value_or(0), std::string(record.Text(12))});
    } else if (IsAnalytic(name)) {
      if (!open_) record.FailRecord("registro filho sem o documento a que pertence");
      if (skip_) return;
      TAnalytic analytic;
      analytic.Cst = std::string(record.Text(2));
      analytic.Line.Key = {movement_, static_cast<int>(record.Integer(3).value_or(0)),
                           record.Decimal(4, 2).value_or(0)};
      analytic.Line.Value = record.Decimal(5, 2).value_or(0);
      analytic.Line.Base = record.Decimal(6, 2).value_or(0);
      analytic.Line.Tax = record.Decimal(7, 2).value_or(0);
      analytics_.push_back(std::move(analytic));
    } else if (name == "E110") {
      figures_.Debits = record.Decimal(2, 2);
      figures_.Credits = record.Decimal(6, 2);
    } else if (name.size() == 4 && name.substr(1) == "990") {
      Close();
    }
  }

  // The document's lines into the sums, each under the operation its items name.
  void Close() {
    std::vector<TDocumentLine> lines;
    for (TAnalytic& analytic : analytics_) {
      analytic.Line.Operation = OperationOf(analytic);
      if (late_ && analytic.Line.Key.Cfop != 5605) {
        figures_.LateTax[analytic.Line.Key.Movement] += analytic.Line.Tax;
      }
      lines.push_back(std::move(analytic.Line));
    }
    AddDocument(figures_.Lines, lines);
    analytics_.clear();
    items_.clear();
    open_ = false;
  }

 private:
  // The first operation named by the items of the record's CST, CFOP and rate.
  std::string OperationOf(const TAnalytic& analytic) const {
    for (const TItem& item : items_) {
      if (item.Cst == analytic.Cst && item.Cfop == analytic.Line.Key.Cfop &&
          item.Rate == analytic.Line.Key.Rate && !item.Operation.empty()) {
        return item.Operation;
      }
    }
    return {};
  }

  TFileFigures& figures_;
  std::vector<TItem> items_;
  std::vector<TAnalytic> analytics_;
  bool open_ = false;
  bool skip_ = false;
  bool late_ = false;
  int movement_ = 0;
};

}  // namespace

void AddDocument(std::map<TFigureKey, TFigures>& sums, const std::vector<TDocumentLine>& lines) {
  std::map<std::pair<int, std::string>, bool> has_base;
  for (const TDocumentLine& line : lines) {
    has_base[{line.Key.Cfop, line.Operation}] |= line.Base != 0;
  }
  for (const TDocumentLine& line : lines) {
    TFigures& figures = sums[line.Key];
    figures.Value += line.Value;
    figures.Base += line.Base;
    figures.Tax += line.Tax;
    figures.Accounting += has_base[{line.Key.Cfop, line.Operation}] ? line.Base : line.Value;
  }
}

TFileFigures ReadEfdFigures(const std::filesystem::path& path, const std::string& name) {
  TFileFigures figures;
  TEfdReader reader(path, name);
  TFiguresReader figures_reader(figures);
  while (reader.Next()) figures_reader.Take(reader.Record());
  figures_reader.Close();
  if (figures.Cnpj.empty()) {
    throw EImportError(name + ": o arquivo não tem o registro 0000");
  }
  return figures;
}

}  // namespace nrw::book
