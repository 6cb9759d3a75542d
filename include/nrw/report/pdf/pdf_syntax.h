// The bits of PDF syntax the writer's parts share: numbers as PDF writes them, text strings,
// names, and the sink that takes finished objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "nrw/rtl/export.h"

namespace nrw::report {

// Appends `value` rounded to hundredths, without trailing zeros: "12.5", "-3", "0".
NRW_API void AppendNumber(std::string& out, double value);
// The same for a value already in hundredths.
NRW_API void AppendHundredths(std::string& out, int64_t hundredths);
NRW_API void AppendInteger(std::string& out, int64_t value);

// A text string (document information, bookmarks): "(...)" in PDFDocEncoding when every
// character has a byte there (Portuguese texts do), else UTF-16BE in hex.
NRW_API std::string TextString(std::string_view utf8);
// A name's characters: those a PDF name may hold as they are, any other byte as #XX.
NRW_API std::string NameChars(std::string_view text);

// Takes finished objects of a document being written.
class NRW_API PdfObjectSink {
 public:
  virtual ~PdfObjectSink() = default;
  // A number for a new object.
  virtual uint32_t NewNumber() = 0;
  // `body` is what goes between "N 0 obj" and "endobj".
  virtual void WriteObject(uint32_t number, std::string_view body) = 0;
  // A stream: `dictionary` holds its entries but /Length and /Filter; `data` is compressed
  // by the sink.
  virtual void WriteStream(uint32_t number, std::string_view dictionary, std::string_view data) = 0;
};

}  // namespace nrw::report
