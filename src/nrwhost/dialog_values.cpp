#include "nrwhost/dialog_values.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "nrw/report/dialog_value.h"
#include "nrw/services/power_param.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> FieldNames(const report::TReportTemplate& report_template) {
  std::vector<std::string> names;
  names.reserve(report_template.Dialog.size());
  for (const report::DialogField& field : report_template.Dialog) names.push_back(field.Name);
  return names;
}

const report::DialogField& FieldOf(const report::TReportTemplate& report_template,
                                   std::string_view name) {
  const report::DialogField* const field = report_template.FindDialogField(name);
  if (field == nullptr) {
    throw EUsage(fmt::format("parâmetro desconhecido: '{}' (os parâmetros são: {})", name,
                             fmt::join(FieldNames(report_template), ", ")));
  }
  return *field;
}

}  // namespace

TDialogValue ParseDialogValue(std::string_view text) {
  const auto equals = text.find('=');
  const std::string_view name =
      TrimBlanks(equals == std::string_view::npos ? std::string_view() : text.substr(0, equals));
  if (name.empty()) {
    throw EUsage(
        fmt::format("--param espera NOME=VALOR, por exemplo pModelo=2; recebeu '{}'", text));
  }
  return {std::string(name), std::string(text.substr(equals + 1))};
}

std::vector<TDialogValue> AcceptedDialogValues(const report::TReportTemplate& report_template,
                                               const std::vector<std::string>& texts) {
  std::vector<TDialogValue> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) {
    TDialogValue value = ParseDialogValue(text);
    const report::DialogField& field = FieldOf(report_template, value.Name);
    value.Name = field.Name;
    value.Value = AsUsage([&] { return report::AcceptedDialogValue(field, value.Value); });
    values.push_back(std::move(value));
  }
  return values;
}

std::vector<std::string> IgnoredDialogValues(const report::TReportTemplate& report_template,
                                             TnpqPowerParam& params) {
  std::vector<std::string> warnings;
  for (const report::DialogField& field : report_template.Dialog) {
    if (field.AppliesWith.empty()) continue;
    const TnpqParamItem* item = params.FindParam(field.Name);
    const TnpqParamItem* decides = params.FindParam(field.AppliesWith);
    const report::DialogField* decider = report_template.FindDialogField(field.AppliesWith);
    if (item == nullptr || decides == nullptr || decider == nullptr) continue;
    const std::string value = item->AsString();
    const std::string decided = decides->AsString();
    if (value == TnpqParamItem("", field.Kind, field.Default).AsString()) continue;
    const auto& values = field.AppliesValues;
    if (std::find(values.begin(), values.end(), decided) != values.end()) continue;
    std::string decided_text = decided;
    for (const report::DialogChoice& choice : decider->Choices) {
      if (choice.Value == decided) decided_text += " = " + choice.Caption;
    }
    warnings.push_back(fmt::format("{}: {} não vale com {} {}; o relatório o ignora",
                                   report::DialogFieldLabel(field), value,
                                   report::DialogFieldLabel(*decider), decided_text));
  }
  return warnings;
}

TnpqParamItem& SetDialogValue(TnpqPowerParam& params, const TDialogValue& value) {
  TnpqParamItem& item = params.Param(value.Name);
  item.SetValue(value.Value);
  return item;
}

}  // namespace nrw::nrwhost
