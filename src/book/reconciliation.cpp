#include "nrw/book/reconciliation.h"

#include <fmt/format.h>

#include <set>

namespace nrw::book {
namespace {

std::string MovementName(int movement) {
  return movement == 0 ? "Entradas" : "Saídas";
}

std::string CfopText(int cfop) {
  const std::string digits = std::to_string(cfop);
  return digits.size() == 4 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
}

const TFigures& Or(const std::map<TFigureKey, TFigures>& map, const TFigureKey& key) {
  static const TFigures kNone;
  const auto found = map.find(key);
  return found == map.end() ? kNone : found->second;
}

}  // namespace

std::string FormatCents(int64_t cents) {
  const bool negative = cents < 0;
  const uint64_t magnitude =
      negative ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  std::string whole = std::to_string(magnitude / 100);
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) {
    whole.insert(static_cast<size_t>(i), ".");
  }
  return fmt::format("{}{},{:02}", negative ? "-" : "", whole, magnitude % 100);
}

std::vector<TReconciliationRow> Reconcile(const TReportFigures& report, const TFileFigures& file) {
  std::set<TFigureKey> keys;
  for (const auto& [key, figures] : report) keys.insert(key);
  for (const auto& [key, figures] : file.Lines) keys.insert(key);
  std::vector<TReconciliationRow> rows;
  int64_t report_tax[2] = {0, 0};
  int64_t report_5605 = 0;
  for (const TFigureKey& key : keys) {
    const TFigures& printed = Or(report, key);
    const TFigures& filed = Or(file.Lines, key);
    const std::string movement = MovementName(key.Movement);
    const std::string cfop = CfopText(key.Cfop);
    const std::string rate = FormatCents(key.Rate);
    rows.push_back({movement, cfop, rate, "Valor contábil", printed.Accounting, filed.Accounting,
                    filed.Value});
    rows.push_back({movement, cfop, rate, "Base do ICMS", printed.Base, filed.Base, {}});
    rows.push_back({movement, cfop, rate, "ICMS", printed.Tax, filed.Tax, {}});
    report_tax[key.Movement] += printed.Tax;
    if (key.Movement == 1 && key.Cfop == 5605) report_5605 += printed.Tax;
  }
  if (file.Debits) {
    rows.push_back({"Saídas",
                    "",
                    "",
                    "Débitos do período (E110 VL_TOT_DEBITOS)",
                    report_tax[1] - report_5605 - file.LateTax[1],
                    *file.Debits,
                    {}});
  }
  if (file.Credits) {
    rows.push_back({"Entradas",
                    "",
                    "",
                    "Créditos do período (E110 VL_TOT_CREDITOS)",
                    report_tax[0] - file.LateTax[0],
                    *file.Credits,
                    {}});
  }
  return rows;
}

}  // namespace nrw::book
