// TDemoRandom: the demo generator's random numbers (splitmix64). Its own generator, and integer
// arithmetic only, so that a seed gives the same database on every platform and library
// version (the standard distributions differ between implementations).
#pragma once

#include <cstdint>
#include <vector>

namespace nrw::demo {

class TDemoRandom {
 public:
  explicit TDemoRandom(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // A whole number in [low, high], both inclusive.
  int64_t Range(int64_t low, int64_t high) {
    const uint64_t span = static_cast<uint64_t>(high - low) + 1;
    return low + static_cast<int64_t>(Next() % span);
  }

  // True with probability percent/100.
  bool Percent(int percent) { return Range(0, 99) < percent; }

  // An index drawn with the given weights (positive integers).
  size_t Weighted(const std::vector<int>& weights) {
    int64_t total = 0;
    for (const int w : weights) total += w;
    int64_t draw = Range(0, total - 1);
    for (size_t i = 0; i < weights.size(); ++i) {
      if (draw < weights[i]) return i;
      draw -= weights[i];
    }
    return weights.size() - 1;
  }

  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Range(0, static_cast<int64_t>(items.size()) - 1))];
  }

 private:
  uint64_t state_;
};

}  // namespace nrw::demo
