#include "data/index_key.h"

namespace nrw {

TKeyPrefix TKeyEncoder::Prefix() const {
  TKeyPrefix prefix;
  prefix.Hi = static_cast<uint64_t>(bits_ >> 64);
  prefix.Lo = static_cast<uint64_t>(bits_) | (truncated_ ? 1U : 0U);
  return prefix;
}

TKeyProbe TKeyProbe::From(const TKeyEncoder& encoder) {
  TKeyProbe probe;
  probe.Key = encoder.Prefix();
  probe.Key.Lo &= ~uint64_t{1};
  probe.Exact = !encoder.Truncated();
  const int bits = encoder.Bits();
  if (bits >= 64) {
    probe.MaskHi = ~uint64_t{0};
    probe.MaskLo = bits == 64 ? 0 : ~uint64_t{0} << (128 - bits);
  } else {
    probe.MaskHi = bits == 0 ? 0 : ~uint64_t{0} << (64 - bits);
    probe.MaskLo = 0;
  }
  return probe;
}

}  // namespace nrw
