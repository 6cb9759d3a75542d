#include "nrwhost/dialog_table.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/power_param.h"

namespace nrw::nrwhost {
namespace {

using TRow = std::array<std::string, 4>;

const TRow kHeading = {"Parâmetro", "Valor", "Habilitado", "Obrigatório"};

std::string YesNo(bool value) {
  return value ? "sim" : "não";
}

// Characters as a terminal shows them: UTF-8 continuation bytes take no column.
size_t DisplayWidth(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::vector<TRow> FieldRows(TnpqPowerParam& params) {
  std::vector<TRow> rows;
  rows.reserve(params.Count());
  for (int i = 0; i < params.Count(); ++i) {
    const TnpqParamItem& item = params.Items(i);
    const TnFraControle& control = params.EdFindFieldControl(item.Name());
    rows.push_back(
        {item.Name(), item.AsString(), YesNo(control.Enabled()), YesNo(control.Required())});
  }
  return rows;
}

std::array<size_t, 4> ColumnWidths(const std::vector<TRow>& rows) {
  std::array<size_t, 4> widths{};
  for (size_t c = 0; c < widths.size(); ++c) widths[c] = DisplayWidth(kHeading[c]);
  for (const TRow& row : rows) {
    for (size_t c = 0; c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  return widths;
}

void PrintRow(const TRow& row, const std::array<size_t, 4>& widths, std::ostream& out) {
  std::string line;
  for (size_t c = 0; c < row.size(); ++c) {
    line += row[c];
    if (c + 1 < row.size()) line += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
  }
  out << line << '\n';
}

}  // namespace

void PrintDialogFields(TnpqPowerParam& params, std::ostream& out) {
  const std::vector<TRow> rows = FieldRows(params);
  const std::array<size_t, 4> widths = ColumnWidths(rows);
  PrintRow(kHeading, widths, out);
  for (const TRow& row : rows) PrintRow(row, widths, out);
}

}  // namespace nrw::nrwhost
