#include "nrw/services/power_param.h"

#include <fmt/format.h>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

// Values are kept as given: a text typed in the dialog stays a text whatever the item's kind,
// and the readers convert it. The strict readers (AsInteger, AsDate) name the parameter and the
// value when the conversion fails; the plug-in's lenient reading goes through AsString.

namespace nrw {

namespace {

[[noreturn]] void RaiseNotFound(std::string_view name) {
  throw Exception(fmt::format("Parâmetro não encontrado: {}", name));
}

}  // namespace

TnpqParamItem::TnpqParamItem(std::string name, TParamKind kind, Variant value)
    : name_(std::move(name)), kind_(kind), value_(std::move(value)) {}

std::string TnpqParamItem::AsString() const {
  if (value_.VarType() == TVarType::varDate) return DateToStr(value_.AsDateTime());
  return value_.AsString();
}

int32_t TnpqParamItem::AsInteger() const {
  try {
    return value_.AsInteger();
  } catch (const EConvertError& error) {
    throw EConvertError(fmt::format("Parâmetro {}: {}", name_, error.Message()));
  }
}

TDateTime TnpqParamItem::AsDate() const {
  try {
    return value_.AsDateTime();
  } catch (const EConvertError& error) {
    throw EConvertError(fmt::format("Parâmetro {}: {}", name_, error.Message()));
  }
}

void TnpqParamItem::SetAsString(std::string_view value) {
  value_ = Variant(value);
}

void TnpqParamItem::SetAsInteger(int32_t value) {
  value_ = Variant(value);
}

void TnpqParamItem::SetAsDate(TDateTime value) {
  value_ = Variant(value);
}

void TnpqParamItem::SetValue(std::string_view text) {
  value_ = Variant(text);
}

TnpqPowerParam::TnpqPowerParam() = default;

// The controls refer to the items: they go first.
TnpqPowerParam::~TnpqPowerParam() {
  controls_.clear();
  items_.clear();
}

TnpqParamItem& TnpqPowerParam::Add(std::string name, TParamKind kind, Variant value) {
  if (FindParam(name) != nullptr) {
    throw Exception(fmt::format("Parâmetro duplicado: {}", name));
  }
  items_.push_back(std::make_unique<TnpqParamItem>(std::move(name), kind, std::move(value)));
  TnpqParamItem& item = *items_.back();
  controls_.push_back(std::make_unique<TnFraControle>(item));
  return item;
}

TnpqParamItem& TnpqPowerParam::Param(std::string_view name) {
  TnpqParamItem* const item = FindParam(name);
  if (item == nullptr) RaiseNotFound(name);
  return *item;
}

TnpqParamItem* TnpqPowerParam::FindParam(std::string_view name) {
  for (const std::unique_ptr<TnpqParamItem>& item : items_) {
    if (SameText(item->Name(), name)) return item.get();
  }
  return nullptr;
}

TnFraControle& TnpqPowerParam::EdFindFieldControl(std::string_view name) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (SameText(items_[i]->Name(), name)) return *controls_[i];
  }
  RaiseNotFound(name);
}

void TnpqPowerParam::EdEnabledField(std::string_view name, bool enabled) {
  EdFindFieldControl(name).SetEnabled(enabled);
  if (OnEditorState) OnEditorState("enable", std::string(name), enabled);
}

void TnpqPowerParam::EdRequiredField(std::string_view name, bool required) {
  EdFindFieldControl(name).SetRequired(required);
  if (OnEditorState) OnEditorState("require", std::string(name), required);
}

}  // namespace nrw
