#include "nrw/report/pdf/pdf_document.h"

#include <fmt/format.h>

#include <cstring>

#include "nrw/rtl/exceptions.h"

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

namespace {

// Objects gathered in one object stream.
constexpr size_t kObjectsPerStream = 200;

void PutBigEndian(std::string& out, uint64_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFF);
  }
}

}  // namespace

PdfDocumentWriter::PdfDocumentWriter(PdfOutput& out, int compression_level)
    : out_(out), deflater_(compression_level) {}

PdfDocumentWriter::Location& PdfDocumentWriter::At(uint32_t number) {
  if (number >= locations_.size()) {
    // A quarter more at a time: the table is the one thing that grows with the document.
    if (number >= locations_.capacity()) {
      locations_.reserve(std::max<size_t>(number + 1, locations_.capacity() * 5 / 4));
    }
    locations_.resize(number + 1, 0);
  }
  return locations_[number];
}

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
  At(number) = offset_;
  scratch_.clear();
  AppendInteger(scratch_, number);
  scratch_ += " 0 obj\n";
}

void PdfDocumentWriter::WriteObject(uint32_t number, std::string_view body) {
  At(number) = kGathered;  // located once the stream that holds it is written
  gathered_numbers_.push_back(number);
  AppendInteger(gathered_index_, number);
  gathered_index_ += ' ';
  AppendInteger(gathered_index_, static_cast<int64_t>(gathered_.size()));
  gathered_index_ += ' ';
  gathered_ += body;
  gathered_ += '\n';
  if (gathered_numbers_.size() >= kObjectsPerStream) FlushObjectStream();
}

void PdfDocumentWriter::FlushObjectStream() {
  if (gathered_numbers_.empty()) return;
  const uint32_t number = NewNumber();
  const std::string dictionary = "/Type/ObjStm/N " + std::to_string(gathered_numbers_.size()) +
                                 "/First " + std::to_string(gathered_index_.size());
  gathered_index_ += gathered_;
  WriteStream(number, dictionary, gathered_index_);
  for (size_t index = 0; index < gathered_numbers_.size(); ++index) {
    At(gathered_numbers_[index]) = kInStream | (uint64_t{number} << 16) | index;
  }
  gathered_numbers_.clear();
  gathered_index_.clear();
  gathered_.clear();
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
  FlushObjectStream();
  const uint32_t xref = NewNumber();
  const uint64_t xref_offset = offset_;
  At(xref) = xref_offset;
  const uint32_t count = xref + 1;
  for (uint32_t number = 1; number < count; ++number) {
    if (locations_[number] == 0) {
      throw Exception(fmt::format("Erro interno ao gerar o PDF: objeto {} não escrito", number));
    }
  }
  // The /ID is the hash of everything before the cross-reference stream.
  const std::string id = hash_.Hex();
  // Entries of kind (1 byte), offset or object stream (4 bytes, 5 past 4 GiB), generation or
  // index (2 bytes). Not compressed, so that it goes out a piece at a time: a few bytes a page.
  const int width = xref_offset >> 32 == 0 ? 4 : 5;
  const size_t entry = 3 + static_cast<size_t>(width);
  BeginObject(xref);
  scratch_ += fmt::format(
      "<</Type/XRef/Size {}/W[1 {} 2]/Root {} 0 R/Info {} 0 R/ID[<{}><{}>]"
      "/Length {}>>stream\n",
      count, width, catalog, info, id, id, entry * count);
  Put(scratch_);
  std::string table;
  PutBigEndian(table, 0, 1);
  PutBigEndian(table, 0, width);
  PutBigEndian(table, 0xFFFF, 2);
  for (uint32_t number = 1; number < count; ++number) {
    const Location location = locations_[number];
    if ((location & kInStream) != 0) {
      PutBigEndian(table, 2, 1);
      PutBigEndian(table, (location & ~kInStream) >> 16, width);
      PutBigEndian(table, location & 0xFFFF, 2);
    } else {
      PutBigEndian(table, 1, 1);
      PutBigEndian(table, location, width);
      PutBigEndian(table, 0, 2);
    }
    if (table.size() >= 64 * 1024) {
      Put(table);
      table.clear();
    }
  }
  Put(table);
  Put(fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_offset));
  out_.Flush();
}

}  // namespace nrw::report
