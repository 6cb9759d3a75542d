#include "nrwhost/dialog_values.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/power_param.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> FieldNames(const TnpqPowerParam& params) {
  std::vector<std::string> names;
  names.reserve(params.Count());
  for (int i = 0; i < params.Count(); ++i) names.push_back(params.Items(i).Name());
  return names;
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

std::vector<TDialogValue> ParseDialogValues(const std::vector<std::string>& texts) {
  std::vector<TDialogValue> values;
  values.reserve(texts.size());
  for (const std::string& text : texts) values.push_back(ParseDialogValue(text));
  return values;
}

TnpqParamItem& DialogField(TnpqPowerParam& params, std::string_view name) {
  TnpqParamItem* const item = params.FindParam(name);
  if (item == nullptr) {
    throw EUsage(fmt::format("parâmetro desconhecido: '{}' (os parâmetros são: {})", name,
                             fmt::join(FieldNames(params), ", ")));
  }
  return *item;
}

TnpqParamItem& SetDialogValue(TnpqPowerParam& params, const TDialogValue& value) {
  TnpqParamItem& item = DialogField(params, value.Name);
  item.SetValue(value.Value);
  return item;
}

}  // namespace nrw::nrwhost
