#include "nrw/data/component.h"

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

// Children go last-created first, each taken out of the list before it is destroyed, so a
// child's destructor sees its owner with only the older children left.
TComponent::~TComponent() {
  while (!children_.empty()) {
    std::unique_ptr<TComponent> child = std::move(children_.back());
    children_.pop_back();
    child.reset();
  }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const std::unique_ptr<TComponent>& child : children_) {
    if (SameText(child->Name(), name)) return child.get();
  }
  return nullptr;
}

void TComponent::Adopt(std::unique_ptr<TComponent> child) {
  if (child == nullptr) throw Exception("Componente nulo não pode ser adicionado a " + name_);
  child->owner_ = this;
  children_.push_back(std::move(child));
}

}  // namespace nrw
