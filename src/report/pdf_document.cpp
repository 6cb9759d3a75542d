#include "report/pdf_document.h"

#include <fmt/format.h>

#include <cstring>

#include "rtl/exceptions.h"

namespace nrw::report {
namespace {

uint64_t Rotate(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

uint64_t Finalize(uint64_t value) {
  value ^= value >> 33;
  value *= 0xFF51AFD7ED558CCDull;
  value ^= value >> 33;
  value *= 0xC4CEB9FE1A85EC53ull;
  value ^= value >> 33;
  return value;
}

}  // namespace

void ContentHash::Mix(uint64_t word) {
  a_ = Rotate(a_ ^ (word * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
  b_ = Rotate(b_ + word, 27) * 0x52DCE729ull + a_;
}

void ContentHash::Update(std::string_view bytes) {
  length_ += bytes.size();
  size_t pos = 0;
  while (pending_size_ != 0 && pos < bytes.size()) {
    pending_ |= uint64_t{static_cast<unsigned char>(bytes[pos++])} << (8 * pending_size_);
    if (++pending_size_ == 8) {
      Mix(pending_);
      pending_ = 0;
      pending_size_ = 0;
    }
  }
  for (; pos + 8 <= bytes.size(); pos += 8) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
      word |= uint64_t{static_cast<unsigned char>(bytes[pos + i])} << (8 * i);
    }
    Mix(word);
  }
  for (; pos < bytes.size(); ++pos) {
    pending_ |= uint64_t{static_cast<unsigned char>(bytes[pos])} << (8 * pending_size_++);
  }
}

std::string ContentHash::Hex() const {
  uint64_t a = a_;
  uint64_t b = b_;
  const uint64_t tail = pending_ ^ (length_ << 3);
  a = Finalize(a ^ tail);
  b = Finalize(b + a + length_);
  return fmt::format("{:016X}{:016X}", a, b);
}

PdfDocumentWriter::PdfDocumentWriter(AtomicFile& out, int compression_level)
    : out_(out), deflater_(compression_level) {}

void PdfDocumentWriter::Put(std::string_view bytes) {
  out_.Write(bytes);
  hash_.Update(bytes);
  offset_ += bytes.size();
}

void PdfDocumentWriter::WriteHeader() {
  // The second line's bytes above 127 tell transfer programs the file is binary.
  Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

void PdfDocumentWriter::BeginObject(uint32_t number) {
  if (number >= offsets_.size()) offsets_.resize(std::max<size_t>(number + 1, offsets_.size() * 2));
  offsets_[number] = offset_;
  scratch_.clear();
  AppendInteger(scratch_, number);
  scratch_ += " 0 obj\n";
}

void PdfDocumentWriter::WriteObject(uint32_t number, std::string_view body) {
  BeginObject(number);
  scratch_ += body;
  scratch_ += "\nendobj\n";
  Put(scratch_);
}

void PdfDocumentWriter::WriteStream(uint32_t number, std::string_view dictionary,
                                    std::string_view data) {
  deflater_.Compress(data, compressed_);
  WriteCompressedStream(number, dictionary, compressed_);
}

void PdfDocumentWriter::WriteCompressedStream(uint32_t number, std::string_view dictionary,
                                              std::string_view compressed) {
  BeginObject(number);
  scratch_ += "<</Length ";
  AppendInteger(scratch_, static_cast<int64_t>(compressed.size()));
  scratch_ += "/Filter/FlateDecode";
  scratch_ += dictionary;
  scratch_ += ">>stream\n";
  Put(scratch_);
  Put(compressed);
  Put("\nendstream\nendobj\n");
}

void PdfDocumentWriter::Finish(uint32_t catalog, uint32_t info) {
  size_t count = offsets_.size();
  while (count > 1 && offsets_[count - 1] == 0) --count;
  for (size_t number = 1; number < count; ++number) {
    if (offsets_[number] == 0) {
      throw Exception(fmt::format("Erro interno ao gerar o PDF: objeto {} não escrito", number));
    }
  }
  const uint64_t xref = offset_;
  std::string table = fmt::format("xref\n0 {}\n0000000000 65535 f \n", count);
  for (size_t number = 1; number < count; ++number) {
    table += fmt::format("{:010} 00000 n \n", offsets_[number]);
    if (table.size() > 64 * 1024) {
      Put(table);
      table.clear();
    }
  }
  Put(table);
  // The /ID is the hash of everything before the trailer.
  const std::string id = hash_.Hex();
  Put(
      fmt::format("trailer\n<</Size {}/Root {} 0 R/Info {} 0 R/ID[<{}><{}>]>>\nstartxref\n{}\n"
                  "%%EOF\n",
                  count, catalog, info, id, id, xref));
  out_.Flush();
}

}  // namespace nrw::report
