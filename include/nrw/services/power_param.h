// The parameter set of the dialog and of data modules: named items with a kind and a value,
// and, for the dialog, one field control per item with its enabled and required states.
// Implemented by services/power_param.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/object.h"
#include "nrw/rtl/variant.h"

namespace nrw {

enum class TParamKind { pkString, pkInteger, pkDate };

class NRW_API TnpqParamItem : public TObject {
 public:
  TnpqParamItem(std::string name, TParamKind kind, Variant value);

  const std::string& Name() const { return name_; }
  TParamKind Kind() const { return kind_; }
  const Variant& Value() const { return value_; }
  std::string AsString() const;  // dates in the short date format
  int32_t AsInteger() const;     // EConvertError when the value is no whole number
  TDateTime AsDate() const;      // EConvertError when the value is no date

  void SetAsString(std::string_view value);
  void SetAsInteger(int32_t value);
  void SetAsDate(TDateTime value);
  // A text as typed in the dialog, kept as typed: the readers convert leniently.
  void SetValue(std::string_view text);

 private:
  std::string name_;
  TParamKind kind_;
  Variant value_;
};

// The dialog control of one field.
class NRW_API TnFraControle : public TObject {
 public:
  explicit TnFraControle(TnpqParamItem& item) : item_(item) {}
  std::string GetAsString() const { return item_.AsString(); }
  void SetAsString(std::string_view text) { item_.SetValue(text); }
  TnpqParamItem& Item() const { return item_; }
  bool Enabled() const { return enabled_; }
  bool Required() const { return required_; }
  void SetEnabled(bool value) { enabled_ = value; }
  void SetRequired(bool value) { required_ = value; }

 private:
  TnpqParamItem& item_;
  bool enabled_ = true;
  bool required_ = false;
};

class NRW_API TnpqPowerParam : public TObject {
 public:
  TnpqPowerParam();
  ~TnpqPowerParam() override;

  TnpqParamItem& Add(std::string name, TParamKind kind, Variant value);
  TnpqParamItem& Param(std::string_view name);  // Exception naming the parameter when absent
  TnpqParamItem* FindParam(std::string_view name);
  int Count() const { return static_cast<int>(items_.size()); }
  TnpqParamItem& Items(int index) const { return *items_.at(index); }

  TnFraControle& EdFindFieldControl(std::string_view name);  // Exception when absent
  void EdEnabledField(std::string_view name, bool enabled);
  void EdRequiredField(std::string_view name, bool required);

  // Observers: the engine's call log listens to the editor states ("enable" or "require").
  std::function<void(std::string_view op, const std::string& name, bool value)> OnEditorState;

 private:
  std::vector<std::unique_ptr<TnpqParamItem>> items_;
  std::vector<std::unique_ptr<TnFraControle>> controls_;
};

}  // namespace nrw
