// PdfDocumentWriter: the bytes of a PDF file as objects come, in any order of their numbers.
// Streams (page contents, fonts) are written where they come; every other object (pages,
// bookmarks, font dictionaries) is gathered in compressed object streams of a few hundred,
// for such objects are small and many. The file ends with a cross-reference stream (the
// table in binary form) holding the trailer.
//
// Everything written before the cross-reference stream is hashed as it goes, so the
// document's /ID comes from its content: the same document gives the same file, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/pdf/deflate.h"
#include "nrw/report/pdf/pdf_syntax.h"
#include "nrw/rtl/export.h"

namespace nrw::report {

// A 128-bit hash of a byte sequence, the same however the sequence is cut into pieces. Not
// cryptographic: it tells documents apart.
class NRW_API ContentHash {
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

// Where a document's bytes go, in order. A write that fails raises, naming the file.
class NRW_API PdfOutput {
 public:
  virtual ~PdfOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual void Flush() = 0;
};

class NRW_API PdfDocumentWriter final : public PdfObjectSink {
 public:
  PdfDocumentWriter(PdfOutput& out, int compression_level);

  // Numbers from `first` on go to the objects that NewNumber gives (object streams among
  // them); those below are the caller's.
  void SetFirstFreeNumber(uint32_t first) { next_number_ = first; }
  uint32_t NewNumber() override { return next_number_++; }

  void WriteHeader();
  void WriteObject(uint32_t number, std::string_view body) override;
  void WriteStream(uint32_t number, std::string_view dictionary, std::string_view data) override;
  // A stream whose data is compressed already.
  void WriteCompressedStream(uint32_t number, std::string_view dictionary,
                             std::string_view compressed);
  // The last object stream and the cross-reference stream with the trailer. Exception when
  // an object below the highest one numbered was never written.
  void Finish(uint32_t catalog, uint32_t info);

 private:
  // Where an object is, in one word: its offset in the file, or the object stream that holds
  // it and its index there (kInStream set). 0: not written.
  using Location = uint64_t;
  static constexpr Location kInStream = uint64_t{1} << 63;
  static constexpr Location kGathered = 1;  // waiting in the object stream being gathered
  Location& At(uint32_t number);
  void Put(std::string_view bytes);
  void BeginObject(uint32_t number);
  void FlushObjectStream();

  PdfOutput& out_;
  Deflater deflater_;
  std::string compressed_;
  std::string scratch_;
  uint64_t offset_ = 0;
  uint32_t next_number_ = 1;
  std::vector<Location> locations_;  // by object number
  ContentHash hash_;
  // The object stream being gathered: its objects' numbers and offsets, and their bodies.
  std::string gathered_index_;
  std::string gathered_;
  std::vector<uint32_t> gathered_numbers_;
};

}  // namespace nrw::report
