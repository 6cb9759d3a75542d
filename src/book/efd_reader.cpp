#include "nrw/book/efd_reader.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "nrw/book/import_error.h"

namespace nrw::book {
namespace {

constexpr size_t kBufferSize = 1 << 20;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The blocks of the layout: 0, B, C, D, E, G, H, K, 1 and 9; a record is the block's letter or
// digit and three digits.
bool IsRecordName(std::string_view name) {
  if (name.size() != 4 || !IsDigit(name[1]) || !IsDigit(name[2]) || !IsDigit(name[3])) {
    return false;
  }
  return std::string_view("0BCDEGHK19").find(name[0]) != std::string_view::npos;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms or surrogates).
bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    uint32_t code = 0;
    if ((c & 0xe0) == 0xc0) {
      length = 2;
      code = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      length = 3;
      code = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      length = 4;
      code = c & 0x07;
    } else {
      return false;
    }
    if (i + static_cast<size_t>(length) > text.size()) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    if ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
        (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
        (code >= 0xd800 && code <= 0xdfff)) {
      return false;
    }
    i += static_cast<size_t>(length);
  }
  return true;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void Latin1ToUtf8(std::string_view text, std::string& out) {
  out.clear();
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xc0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
}

}  // namespace

TEfdReader::TEfdReader(const std::filesystem::path& path, std::string name)
    : name_(std::move(name)), file_(OpenCFile(path, "rb")), buffer_(kBufferSize) {
  if (!file_) {
    throw EImportError(fmt::format("{}: não foi possível abrir o arquivo ({})", name_,
                                   std::generic_category().message(errno)));
  }
  std::error_code error;
  size_ = std::filesystem::file_size(path, error);
}

bool TEfdReader::Fill() {
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
  const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, file_.get());
  if (got == 0 && std::ferror(file_.get()) != 0) {
    throw EImportError(fmt::format("{}: erro de leitura do arquivo", name_));
  }
  end_ += got;
  return got > 0;
}

// The next line into raw_, without its end; false at the end of the file.
bool TEfdReader::ReadLine() {
  size_t scanned = start_;
  for (;;) {
    const void* found = std::memchr(buffer_.data() + scanned, '\n', end_ - scanned);
    if (found != nullptr) {
      const size_t stop = static_cast<size_t>(static_cast<const char*>(found) - buffer_.data());
      raw_.assign(buffer_.data() + start_, stop - start_);
      bytes_read_ += stop + 1 - start_;
      start_ = stop + 1;
      break;
    }
    const size_t pending = end_ - start_;
    if (!Fill()) {
      if (pending == 0) return false;
      raw_.assign(buffer_.data() + start_, end_ - start_);
      bytes_read_ += end_ - start_;
      start_ = end_;
      break;
    }
    scanned = start_ + pending;  // what was scanned had no line end
  }
  if (!raw_.empty() && raw_.back() == '\r') raw_.pop_back();
  ++line_number_;
  return true;
}

void TEfdReader::Split() {
  if (line_number_ == 1 && raw_.starts_with("\xEF\xBB\xBF")) raw_.erase(0, 3);
  if (raw_.find('\0') != std::string::npos) {
    throw EImportError(
        fmt::format("{}, linha {}: a linha tem bytes nulos (arquivo corrompido ou binário antes "
                    "do registro 9999)",
                    name_, line_number_));
  }
  if (IsAscii(raw_) || IsUtf8(raw_)) {
    line_.swap(raw_);
  } else {
    Latin1ToUtf8(raw_, line_);
  }
  if (line_.size() < 2 || line_.front() != '|' || line_.back() != '|') {
    throw EImportError(
        fmt::format("{}, linha {}: a linha não tem o formato |REG|campo|...| (\"{}\")", name_,
                    line_number_, line_.substr(0, 40)));
  }
  std::vector<std::string_view>& fields = fields_;
  fields.clear();
  const std::string_view text(line_.data() + 1, line_.size() - 2);
  size_t from = 0;
  for (;;) {
    const size_t pipe = text.find('|', from);
    fields.push_back(text.substr(from, pipe == std::string_view::npos ? pipe : pipe - from));
    if (pipe == std::string_view::npos) break;
    from = pipe + 1;
  }
  record_.Assign(&name_, line_number_, fields);
}

void TEfdReader::CheckRecord() const {
  if (!IsRecordName(record_.Name())) {
    throw EImportError(fmt::format("{}, linha {}: registro desconhecido \"{}\"", name_,
                                   line_number_, record_.Name().substr(0, 20)));
  }
  const TFieldCounts counts = FieldCountsOf(record_.Name());
  if (counts.Most == 0) return;
  if (record_.FieldCount() < counts.Fewest || record_.FieldCount() > counts.Most) {
    const std::string expected = counts.Fewest == counts.Most
                                     ? std::to_string(counts.Most)
                                     : fmt::format("de {} a {}", counts.Fewest, counts.Most);
    record_.FailRecord(
        fmt::format("o registro tem {} campos, o leiaute tem {}", record_.FieldCount(), expected));
  }
}

bool TEfdReader::Next() {
  if (finished_) return false;
  if (!ReadLine()) {
    throw EImportError(
        fmt::format("{}: o arquivo termina na linha {} sem o registro 9999 (arquivo truncado)",
                    name_, line_number_));
  }
  Split();
  CheckRecord();
  if (record_.Name() == "9999") {
    finished_ = true;
    const std::optional<int64_t> lines = record_.Integer(2);
    if (lines && *lines != line_number_) {
      record_.Fail(2, fmt::format("o registro conta {} linhas e o arquivo tem {} até ele", *lines,
                                  line_number_));
    }
  }
  return true;
}

bool LooksLikeEfd(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  return head.starts_with("|0000|");
}

}  // namespace nrw::book
