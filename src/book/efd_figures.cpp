#include "book/efd_figures.h"

#include <vector>

#include "book/efd_reader.h"
#include "book/import_error.h"

namespace nrw::book {
namespace {

struct TLine {
  TFigureKey Key;
  int64_t Value = 0, Base = 0, Tax = 0;
};

bool IsDocument(std::string_view name) {
  return name == "C100" || name == "C500" || name == "D100" || name == "D500";
}

bool IsAnalytic(std::string_view name) {
  return name == "C190" || name == "C590" || name == "D190" || name == "D590";
}

class TFiguresReader {
 public:
  explicit TFiguresReader(TEfdFigures& figures) : figures_(figures) {}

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
    } else if (IsAnalytic(name)) {
      if (!open_) record.FailRecord("registro filho sem o documento a que pertence");
      if (skip_) return;
      TLine line;
      line.Key = {movement_, static_cast<int>(record.Integer(3).value_or(0)),
                  record.Decimal(4, 2).value_or(0)};
      line.Value = record.Decimal(5, 2).value_or(0);
      line.Base = record.Decimal(6, 2).value_or(0);
      line.Tax = record.Decimal(7, 2).value_or(0);
      lines_.push_back(line);
    } else if (name == "E110") {
      figures_.Debits = record.Decimal(2, 2);
      figures_.Credits = record.Decimal(6, 2);
    } else if (name.size() == 4 && name.substr(1) == "990") {
      Close();
    }
  }

  // The document's lines into the sums, with its accounting value by the report's rule.
  void Close() {
    std::map<int, bool> has_base;
    for (const TLine& line : lines_) has_base[line.Key.Cfop] |= line.Base != 0;
    for (const TLine& line : lines_) {
      TFigures& sums = figures_.Lines[line.Key];
      sums.Value += line.Value;
      sums.Base += line.Base;
      sums.Tax += line.Tax;
      sums.Accounting += has_base[line.Key.Cfop] ? line.Base : line.Value;
      if (late_ && line.Key.Cfop != 5605) figures_.LateTax[line.Key.Movement] += line.Tax;
    }
    lines_.clear();
    open_ = false;
  }

 private:
  TEfdFigures& figures_;
  std::vector<TLine> lines_;
  bool open_ = false;
  bool skip_ = false;
  bool late_ = false;
  int movement_ = 0;
};

}  // namespace

TEfdFigures ReadEfdFigures(const std::filesystem::path& path, const std::string& name) {
  TEfdFigures figures;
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
