// PdfDocumentWriter: the bytes of a PDF file as objects come, in any order of their numbers:
// the header, each object where it is written (its offset kept for the cross-reference table),
// and at the end the table and the trailer. Everything written is hashed as it goes, so the
// document's /ID comes from its content: the same document gives the same file, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/atomic_file.h"
#include "report/deflate.h"
#include "report/pdf_syntax.h"

namespace nrw::report {

// A 128-bit hash of a byte sequence, the same however the sequence is cut into pieces. Not
// cryptographic: it tells documents apart.
class ContentHash {
 public:
  void Update(std::string_view bytes);
  std::string Hex() const;  // 32 hexadecimal digits

 private:
  void Mix(uint64_t word);

  uint64_t a_ = 0x9E3779B97F4A7C15ull;
  uint64_t b_ = 0xC2B2AE3D27D4EB4Full;
  uint64_t length_ = 0;
  uint64_t pending_ = 0;  // bytes of an incomplete word
  int pending_size_ = 0;
};

class PdfDocumentWriter final : public PdfObjectSink {
 public:
  PdfDocumentWriter(AtomicFile& out, int compression_level);

  void WriteHeader();
  void WriteObject(uint32_t number, std::string_view body) override;
  void WriteStream(uint32_t number, std::string_view dictionary, std::string_view data) override;
  // A stream whose data is compressed already.
  void WriteCompressedStream(uint32_t number, std::string_view dictionary,
                             std::string_view compressed);
  // The cross-reference table and the trailer. Exception when an object below the highest
  // one written was never written.
  void Finish(uint32_t catalog, uint32_t info);

 private:
  void Put(std::string_view bytes);
  void BeginObject(uint32_t number);

  AtomicFile& out_;
  Deflater deflater_;
  std::string compressed_;
  std::string scratch_;
  uint64_t offset_ = 0;
  std::vector<uint64_t> offsets_;  // by object number; 0: not written
  ContentHash hash_;
};

}  // namespace nrw::report
