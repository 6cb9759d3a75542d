#include "nrw/rtl/object.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace nrw {

namespace {

// Addresses of every constructed and not yet destroyed TObject. Looking an address up only
// compares it with the listed ones, so any integer can be asked about safely.
class LiveObjectRegistry {
 public:
  void Add(const TObject* object) {
    const std::lock_guard lock(mutex_);
    objects_.insert(object);
  }
  void Remove(const TObject* object) {
    const std::lock_guard lock(mutex_);
    objects_.erase(object);
  }
  bool Contains(const void* address) const {
    const std::lock_guard lock(mutex_);
    return objects_.count(static_cast<const TObject*>(address)) != 0;
  }
  size_t Count() const {
    const std::lock_guard lock(mutex_);
    return objects_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<const TObject*> objects_;
};

// Built on first use, so objects constructed during static initialisation find it ready.
LiveObjectRegistry& Registry() {
  static LiveObjectRegistry registry;
  return registry;
}

std::string Demangle(const char* mangled) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

// "nrw::detail::TFoo<nrw::TBar>" -> "TFoo<nrw::TBar>": the namespaces of the class itself only.
std::string WithoutNamespace(const std::string& name) {
  const size_t template_start = name.find('<');
  const size_t scope = name.rfind("::", template_start);
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

}  // namespace

TObject::TObject() {
  Registry().Add(this);
}

TObject::TObject(const TObject&) {
  Registry().Add(this);
}

TObject::~TObject() {
  Registry().Remove(this);
}

std::string TObject::ClassName() const {
  return WithoutNamespace(Demangle(typeid(*this).name()));
}

TObject* FindLiveObject(const void* address) {
  if (address == nullptr || !Registry().Contains(address)) return nullptr;
  return static_cast<TObject*>(const_cast<void*>(address));
}

size_t LiveObjectCount() {
  return Registry().Count();
}

void RaiseInvalidCast(const TObject* object, std::string_view expected) {
  const std::string actual = object == nullptr ? std::string("nil") : object->ClassName();
  throw EInvalidCast(
      fmt::format("Conversão de tipo inválida: {} não pode ser tratado como {}", actual, expected));
}

}  // namespace nrw
