#include "data/text_arena.h"

#include <stdexcept>

namespace nrw {

namespace {

// FNV-1a: the cached texts are a few bytes long.
size_t HashOf(std::string_view text) {
  uint64_t hash = 1469598103934665603ULL;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  return static_cast<size_t>(hash ^ (hash >> 29));
}

}  // namespace

TTextCell TTextArena::Add(std::string_view text) {
  if (text.empty()) return Empty();
  if (text.size() > kCachedLength) return Store(text);
  TTextCell& slot = cache_[HashOf(text) % kCacheSlots];
  if (slot != nullptr && View(slot) == text) return slot;
  slot = Store(text);
  return slot;
}

TTextCell TTextArena::Store(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::length_error("texto longo demais para uma coluna");
  const auto length = static_cast<uint32_t>(text.size());
  const size_t needed = sizeof length + text.size();
  char* place = nullptr;
  if (needed >= kLargeText) {
    blocks_.push_back(std::make_unique<char[]>(needed));
    place = blocks_.back().get();
  } else {
    if (room_ < needed) {
      blocks_.push_back(std::make_unique<char[]>(kBlockSize));
      free_ = blocks_.back().get();
      room_ = kBlockSize;
    }
    place = free_;
    free_ += needed;
    room_ -= needed;
  }
  std::memcpy(place, &length, sizeof length);
  std::memcpy(place + sizeof length, text.data(), text.size());
  return place;
}

void TTextArena::Clear() {
  blocks_.clear();
  free_ = nullptr;
  room_ = 0;
  cache_.fill(nullptr);
}

}  // namespace nrw
