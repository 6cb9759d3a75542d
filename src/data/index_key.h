// TKeyPrefix: the first 127 bits of an order-preserving binary encoding of an index key, so
// that sorting and binary search compare two machine words instead of visiting the columns.
//
// Each field of the key is encoded after the previous one, MSB first:
//   null                    0
//   Boolean                 1, then 1 bit
//   SmallInt/Integer/Large  1, then 16/32/64 bits of the value offset to be unsigned
//   Float/Date/DateTime     1, then the 64 IEEE bits mapped to unsigned order (-0 as 0, NaN last)
//   String                  1, then 1 + 8 bits per byte, then a 0 bit at the end
// The codes are prefix-free and compare as the values do (CompareCells), so comparing encodings
// bit by bit orders keys exactly as comparing their fields one by one. The prefix keeps the first
// 127 bits; the lowest bit of Lo says whether the encoding was longer (truncated). Two prefixes
// that differ decide the order; equal prefixes of complete encodings mean equal keys; only equal
// truncated prefixes need the columns themselves.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "data/cell_value.h"

namespace nrw {

struct TKeyPrefix {
  uint64_t Hi = 0;
  uint64_t Lo = 0;  // bit 0: the encoding went on beyond these bits
  bool Truncated() const { return (Lo & 1U) != 0; }
};

class TKeyEncoder {
 public:
  static constexpr int kCapacity = 127;

  void Add(TFieldType type, const TCellRef& value);
  int Bits() const { return used_; }
  bool Truncated() const { return truncated_; }
  TKeyPrefix Prefix() const;

 private:
  void Put(uint64_t value, int bits);
  void PutText(std::string_view text);
  bool Full() const { return used_ >= kCapacity; }

  unsigned __int128 bits_ = 0;
  int used_ = 0;
  bool truncated_ = false;
};

// A search key (possibly fewer fields than the index) ready to be compared with row prefixes.
struct TKeyProbe {
  TKeyPrefix Key;  // the key's encoded bits, zero beyond them
  uint64_t MaskHi = 0;
  uint64_t MaskLo = 0;
  bool Exact = true;  // the whole key fits: the prefix alone decides every comparison

  static TKeyProbe From(const TKeyEncoder& encoder);

  // -1, 0, 1 comparing the leading fields of a row (by its prefix) with the key; when the key
  // does not fit the prefix and the prefix bits are equal, 0 means "undecided" and Exact is false.
  int Compare(const TKeyPrefix& row) const {
    const uint64_t hi = row.Hi & MaskHi;
    if (hi != Key.Hi) return hi < Key.Hi ? -1 : 1;
    const uint64_t lo = row.Lo & MaskLo;
    if (lo != Key.Lo) return lo < Key.Lo ? -1 : 1;
    return 0;
  }
};

// The encoder runs once per index field per row while sorting: it is inline.

namespace key_bits {

inline constexpr uint64_t kSignBit = uint64_t{1} << 63;

inline uint64_t LowMask(int bits) {
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// The IEEE bits of a double, mapped so that unsigned order is numeric order; -0 is 0 and every
// NaN sorts after +inf, as CompareReals orders them.
inline uint64_t OrderedReal(double value) {
  if (std::isnan(value)) return ~uint64_t{0};
  if (value == 0.0) return kSignBit;
  const auto bits = std::bit_cast<uint64_t>(value);
  return (bits & kSignBit) != 0 ? ~bits : bits | kSignBit;
}

}  // namespace key_bits

inline void TKeyEncoder::Put(uint64_t value, int bits) {
  if (truncated_) return;
  const int room = kCapacity - used_;
  if (bits > room) {
    value >>= bits - room;
    bits = room;
    truncated_ = true;
  }
  if (bits == 0) return;
  const unsigned __int128 field = value & key_bits::LowMask(bits);
  bits_ |= field << (128 - used_ - bits);
  used_ += bits;
}

inline void TKeyEncoder::PutText(std::string_view text) {
  for (const char c : text) {
    if (truncated_) return;
    Put(0x100U | static_cast<unsigned char>(c), 9);
  }
  Put(0, 1);
}

inline void TKeyEncoder::Add(TFieldType type, const TCellRef& value) {
  if (value.IsNull()) {
    Put(0, 1);
    return;
  }
  Put(1, 1);
  switch (type) {
    case TFieldType::ftBoolean:
      Put(value.Integer != 0 ? 1 : 0, 1);
      break;
    case TFieldType::ftSmallint:
      Put(static_cast<uint64_t>(value.Integer + 32768), 16);
      break;
    case TFieldType::ftInteger:
      Put(static_cast<uint64_t>(value.Integer + 2147483648LL), 32);
      break;
    case TFieldType::ftLargeint:
      Put(static_cast<uint64_t>(value.Integer) ^ key_bits::kSignBit, 64);
      break;
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
      Put(key_bits::OrderedReal(value.Real), 64);
      break;
    case TFieldType::ftString:
    case TFieldType::ftUnknown:
      PutText(value.Text);
      break;
  }
}

}  // namespace nrw
