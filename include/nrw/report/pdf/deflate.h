// Deflater: zlib-format compression (a PDF's FlateDecode) of whole buffers. One per thread:
// it keeps its working memory. Built on libdeflate when the build has it (faster, smaller
// output), else on zlib; either gives the same bytes for the same input, run after run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw::report {

class NRW_API Deflater {
 public:
  explicit Deflater(int level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Replaces `out` with `in` compressed.
  void Compress(std::string_view in, std::string& out);

 private:
  struct NRW_HIDDEN State;
  std::unique_ptr<State> state_;
};

}  // namespace nrw::report
