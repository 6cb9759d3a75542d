// TComponent: a named object that owns the components created with it as owner, and finds them
// by name without regard to case (a data module and its tables).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nrw/rtl/export.h"
#include "nrw/rtl/object.h"

namespace nrw {

class NRW_API TComponent : public TObject {
 public:
  explicit TComponent(std::string name = {}) : name_(std::move(name)) {}
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const { return owner_; }

  // Takes ownership; the child is freed with its owner, after the children created after it.
  template <class T>
  T& Own(std::unique_ptr<T> child) {
    T& ref = *child;
    Adopt(std::move(child));
    return ref;
  }
  template <class T, class... Args>
  T& Create(Args&&... args) {
    return Own(std::make_unique<T>(std::forward<Args>(args)...));
  }

  TComponent* FindComponent(std::string_view name) const;  // nullptr when none
  int ComponentCount() const { return static_cast<int>(children_.size()); }
  TComponent& Components(int index) const { return *children_.at(index); }

 private:
  void Adopt(std::unique_ptr<TComponent> child);

  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> children_;
};

}  // namespace nrw
