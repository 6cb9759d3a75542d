#include "nrwhost/dialog_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "nrw/report/dialog_value.h"
#include "nrw/services/power_param.h"
#include "nrwhost/dialog_play.h"

namespace nrw::nrwhost {
namespace {

using TRow = std::vector<std::string>;

const TRow kStateHeading = {"Parâmetro", "Valor", "Habilitado", "Obrigatório"};
const TRow kFieldHeading = {"Parâmetro", "Descrição", "Tipo", "Padrão", "Valores aceitos"};

std::string YesNo(bool value) {
  return value ? "sim" : "não";
}

// Characters as a terminal shows them: UTF-8 continuation bytes take no column.
size_t DisplayWidth(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::vector<TRow> StateRows(TnpqPowerParam& params) {
  std::vector<TRow> rows;
  for (const TDialogFieldState& state : DialogFieldStates(params)) {
    rows.push_back({state.Name, state.Value, YesNo(state.Enabled), YesNo(state.Required)});
  }
  return rows;
}

std::string DefaultText(const report::DialogField& field) {
  const std::string text = report::DialogDefaultText(field);
  return text.empty() ? "(vazio)" : text;
}

std::vector<TRow> FieldRows(const report::TReportTemplate& report_template) {
  std::vector<TRow> rows;
  rows.reserve(report_template.Dialog.size());
  for (const report::DialogField& field : report_template.Dialog) {
    rows.push_back({field.Name, field.Caption, report::DialogKindText(field), DefaultText(field),
                    report::ExpectedDialogForm(field)});
  }
  return rows;
}

void PrintTable(const TRow& heading, const std::vector<TRow>& rows, std::ostream& out) {
  std::vector<size_t> widths(heading.size());
  for (size_t c = 0; c < widths.size(); ++c) widths[c] = DisplayWidth(heading[c]);
  for (const TRow& row : rows) {
    for (size_t c = 0; c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  const auto print = [&](const TRow& row) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - DisplayWidth(row[c]) + 2, ' ');
    }
    out << line << '\n';
  };
  print(heading);
  for (const TRow& row : rows) print(row);
}

}  // namespace

void PrintDialogFields(const report::TReportTemplate& report_template, TnpqPowerParam& params,
                       std::ostream& out) {
  PrintTable(kStateHeading, StateRows(params), out);
  out << '\n';
  PrintTable(kFieldHeading, FieldRows(report_template), out);
  // What a caption cannot say, under the table: a column that long would widen every row.
  bool first = true;
  for (const report::DialogField& field : report_template.Dialog) {
    if (field.Help.empty()) continue;
    if (first) out << '\n';
    first = false;
    out << field.Name << " (" << field.Caption << "): " << field.Help << '\n';
  }
}

}  // namespace nrw::nrwhost
