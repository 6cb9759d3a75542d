// TTextArena: the texts of one text column, packed one after another in large blocks. A text
// is kept as its length (uint32) followed by its bytes, and a cell refers to it by a pointer to
// that length, 8 bytes where a std::string takes 32 and often a heap block more. Blocks never
// move, so a text stays where it is until Clear, also while others are added.
//
// A column repeats a few short texts (a movement code, a series, a state) on most of its rows:
// Add looks the text up in a small cache of the texts added last and hands out the stored one
// again when it matches, so each of them is stored about once.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace nrw {

// A text of an arena (or the shared empty text).
using TTextCell = const char*;

class TTextArena {
 public:
  TTextArena() = default;
  TTextArena(TTextArena&&) noexcept = default;
  TTextArena& operator=(TTextArena&&) noexcept = default;

  TTextCell Add(std::string_view text);
  void Clear();

  static TTextCell Empty() { return kEmpty; }
  static std::string_view View(TTextCell cell) {
    uint32_t length = 0;
    std::memcpy(&length, cell, sizeof length);
    return {cell + sizeof length, length};
  }

 private:
  static constexpr size_t kBlockSize = size_t{64} << 10;
  static constexpr size_t kLargeText = size_t{8} << 10;  // kept in a block of its own
  static constexpr size_t kCachedLength = 32;            // longer texts are not looked up
  static constexpr size_t kCacheSlots = 256;
  static constexpr char kEmpty[sizeof(uint32_t)] = {};

  TTextCell Store(std::string_view text);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;  // the unused end of the last block
  size_t room_ = 0;
  std::array<TTextCell, kCacheSlots> cache_{};
};

}  // namespace nrw
