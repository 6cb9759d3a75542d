// FuzzInput: the fuzzer's bytes read as a sequence of small choices and texts, so that one
// input drives several arguments of the code under test. Reading past the end gives zeros and
// empty texts: every input is valid, and a shorter input only means fewer choices.
//
// Fuzz targets throw nothing but the project's own Exception on bad input: any other
// exception, a crash or a failed check (FuzzCheck) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace nrw::fuzz {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return rest_.empty(); }

  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto byte = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
  }
  bool Flag() { return (Byte() & 1) != 0; }
  // A value in [0, count).
  unsigned Pick(unsigned count) { return count == 0 ? 0 : Byte() % count; }

  template <class T>
  T Raw() {
    T value{};
    const size_t taken = rest_.size() < sizeof value ? rest_.size() : sizeof value;
    std::memcpy(&value, rest_.data(), taken);
    rest_.remove_prefix(taken);
    return value;
  }

  // The next `count` bytes (fewer at the end of the input).
  std::string_view Take(size_t count) {
    const std::string_view text = rest_.substr(0, count);
    rest_.remove_prefix(text.size());
    return text;
  }
  // The bytes up to the next `end` byte (dropped) or the end of the input.
  std::string_view Until(char end) {
    const size_t at = rest_.find(end);
    const std::string_view text = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return text;
  }
  std::string_view Rest() {
    const std::string_view text = rest_;
    rest_ = {};
    return text;
  }

 private:
  std::string_view rest_;
};

// A property the target checks: a false one aborts with the message, which libFuzzer reports
// with the input that broke it.
inline void FuzzCheck(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

}  // namespace nrw::fuzz
