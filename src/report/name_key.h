// Case-insensitive keys for template names (objects, print parameters). Names are compared
// without regard to case, like every name the plug-in addresses. The engine looks names up on
// every print, so plain ASCII names take a fast path (any other text folds the Unicode way,
// host/text.h), and NameMap remembers where a caller's name text lives: a plug-in passes the
// same literal again and again, found then without hashing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nrw::report {

// The folded form of a name: equal for names that differ only in case.
std::string FoldName(std::string_view name);

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const;
};

struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

template <class V>
class NameMap {
 public:
  // The value of the name, or nullptr.
  V* Find(std::string_view name) { return Lookup(name); }
  const V* Find(std::string_view name) const { return Lookup(name); }

  // False when the name is there already.
  bool Insert(std::string_view name, V value) {
    return map_.emplace(std::string(name), std::move(value)).second;
  }

 private:
  struct Recent {
    const char* Text = nullptr;
    const std::string* Key = nullptr;
    V* Value = nullptr;
  };
  V* Lookup(std::string_view name) const {
    Recent& recent = recent_[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % recent_.size()];
    // The same text at the same place is the same name; the bytes are checked, since a
    // caller's buffer may hold another name by now.
    if (recent.Text == name.data() && recent.Key != nullptr && recent.Key->size() == name.size() &&
        std::memcmp(recent.Key->data(), name.data(), name.size()) == 0) {
      return recent.Value;
    }
    const auto it = map_.find(name);
    if (it == map_.end()) return nullptr;
    recent = Recent{name.data(), &it->first, &it->second};
    return &it->second;
  }

  // Mutable for the look-up cache only: the const Find hands out const values.
  mutable std::unordered_map<std::string, V, NameHash, NameEqual> map_;  // nodes: keys stay put
  mutable std::array<Recent, 64> recent_{};
};

}  // namespace nrw::report
