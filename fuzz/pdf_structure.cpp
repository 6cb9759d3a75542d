#include "pdf_structure.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#if NRW_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace nrw::fuzz {
namespace {

// Raised inside the check; PdfStructureProblem returns its text.
struct Problem {
  std::string text;
};

[[noreturn]] void Fail(std::string text) {
  throw Problem{std::move(text)};
}

std::string Inflate(std::string_view compressed) {
  std::string out(compressed.size() * 4 + 1024, '\0');
  while (true) {
#if NRW_HAVE_LIBDEFLATE
    struct Free {
      void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    static thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(
        libdeflate_alloc_decompressor());
    size_t size = 0;
    const libdeflate_result result = libdeflate_zlib_decompress(
        decompressor.get(), compressed.data(), compressed.size(), out.data(), out.size(), &size);
    if (result == LIBDEFLATE_SUCCESS) {
      out.resize(size);
      return out;
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) Fail("a stream does not inflate");
#else
    uLongf size = out.size();
    const int result =
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(compressed.data()), compressed.size());
    if (result == Z_OK) {
      out.resize(size);
      return out;
    }
    if (result != Z_BUF_ERROR) Fail("a stream does not inflate");
#endif
    out.resize(out.size() * 2);
  }
}

bool IsWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
bool IsDelimiter(char c) {
  return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos;
}
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

uint64_t Number(std::string_view text, std::string_view what) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) Fail("no number for " + std::string(what));
  return value;
}

// The integer after `key` in a dictionary's text.
uint64_t Entry(std::string_view dictionary, std::string_view key) {
  const size_t at = dictionary.find(key);
  if (at == std::string_view::npos)
    Fail("no " + std::string(key) + " in " + std::string(dictionary));
  std::string_view rest = dictionary.substr(at + key.size());
  while (!rest.empty() && IsWhite(rest.front())) rest.remove_prefix(1);
  return Number(rest, key);
}

// Reads PDF tokens; strings, hex strings, names, arrays, dictionaries and procedures must be
// well formed and closed. Literal strings are decoded and passed to `on_string`, the other
// regular tokens (operators, numbers) to `on_token`.
template <class OnString, class OnToken>
void Lex(std::string_view text, std::string_view what, OnString on_string, OnToken on_token) {
  std::vector<char> open;  // '[', '<' for "<<", '{'
  size_t i = 0;
  const auto close = [&](char opener, std::string_view name) {
    if (open.empty() || open.back() != opener)
      Fail(std::string(name) + " closes nothing in " + std::string(what));
    open.pop_back();
  };
  while (i < text.size()) {
    const char c = text[i];
    if (IsWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '(') {
      std::string decoded;
      int depth = 1;
      ++i;
      while (true) {
        if (i >= text.size()) Fail("a string is not closed in " + std::string(what));
        const char s = text[i++];
        if (s == '\\') {
          if (i >= text.size()) Fail("a string ends in a backslash in " + std::string(what));
          const char e = text[i++];
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k) {
              value = value * 8 + (text[i++] - '0');
            }
            decoded += static_cast<char>(value);
          } else if (e == '\r') {
            if (i < text.size() && text[i] == '\n') ++i;  // a continued line
          } else if (e != '\n') {
            const std::string_view from = "nrtbf()\\";
            const std::string_view to = "\n\r\t\b\f()\\";
            const size_t k = from.find(e);
            decoded += k == std::string_view::npos ? e : to[k];
          }
        } else if (s == '(') {
          ++depth;
          decoded += s;
        } else if (s == ')') {
          if (--depth == 0) break;
          decoded += s;
        } else if (s == '\r') {
          if (i < text.size() && text[i] == '\n') ++i;
          decoded += '\n';
        } else {
          decoded += s;
        }
      }
      on_string(decoded);
    } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
      open.push_back('<');
      i += 2;
    } else if (c == '>' && i + 1 < text.size() && text[i + 1] == '>') {
      close('<', "'>>'");
      i += 2;
    } else if (c == '<') {
      ++i;
      while (i < text.size() && text[i] != '>') {
        if (!IsHex(text[i]) && !IsWhite(text[i]))
          Fail("a hex string holds a non-hex byte in " + std::string(what));
        ++i;
      }
      if (i >= text.size()) Fail("a hex string is not closed in " + std::string(what));
      ++i;
    } else if (c == '[' || c == '{') {
      open.push_back(c);
      ++i;
    } else if (c == ']') {
      close('[', "']'");
      ++i;
    } else if (c == '}') {
      close('{', "'}'");
      ++i;
    } else if (c == ')' || c == '>') {
      Fail(std::string("a stray '") + c + "' in " + std::string(what));
    } else {
      // A name or a regular token: up to the next white space or delimiter.
      const size_t begin = i;
      ++i;
      while (i < text.size() && !IsWhite(text[i]) && !IsDelimiter(text[i])) {
        if (c == '/' && text[i] == '#') {
          if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) {
            Fail("a name holds a bad #XX escape in " + std::string(what));
          }
          i += 2;
        }
        ++i;
      }
      if (c != '/') on_token(text.substr(begin, i - begin));
    }
  }
  if (!open.empty()) Fail("an array or dictionary is not closed in " + std::string(what));
}

void Lex(std::string_view text, std::string_view what) {
  Lex(
      text, what, [](const std::string&) {}, [](std::string_view) {});
}

struct XrefEntry {
  int type = 0;
  uint64_t field2 = 0;  // offset, or the object stream's number
  uint64_t field3 = 0;  // generation, or the index in the object stream
};

class PdfReader {
 public:
  explicit PdfReader(std::string_view file) : file_(file) {}

  void Check() {
    if (!file_.starts_with("%PDF-1.7\n")) Fail("no PDF header");
    if (!file_.ends_with("\n%%EOF\n")) Fail("no end-of-file marker");
    ReadXref();
    for (uint32_t number = 1; number < xref_.size(); ++number) {
      if (xref_[number].type == 1 && number != xref_number_) ReadStreamObject(number);
    }
    // Pages hold no strings: a key found in their text is a key (a title may say "/Contents").
    for (const auto& [number, body] : bodies_) {
      if (body.starts_with("<</Type/Page/")) content_objects_.insert(Entry(body, "/Contents"));
    }
    if (content_objects_.empty()) Fail("no page has contents");
    for (uint64_t number : content_objects_) {
      const auto it = streams_.find(number);
      if (it == streams_.end()) Fail("a page's contents are not a stream");
      CheckContent(it->second);
    }
  }

 private:
  void ReadXref() {
    const size_t start = file_.rfind("startxref\n");
    if (start == std::string_view::npos) Fail("no startxref");
    const uint64_t offset = Number(file_.substr(start + 10), "startxref");
    if (offset >= start) Fail("startxref points past itself");
    const std::string_view at = file_.substr(offset);
    const size_t obj = at.find(" 0 obj\n");
    if (obj == std::string_view::npos || obj > 10) Fail("startxref points at no object");
    xref_number_ = static_cast<uint32_t>(Number(at, "the cross-reference stream"));
    const size_t stream = at.find(">>stream\n");
    if (stream == std::string_view::npos) Fail("the cross-reference stream has no data");
    const std::string_view dictionary = at.substr(obj + 7, stream + 2 - obj - 7);
    if (!dictionary.starts_with("<</Type/XRef"))
      Fail("startxref points at no cross-reference stream");
    Lex(dictionary, "the cross-reference dictionary");
    const uint64_t size = Entry(dictionary, "/Size");
    const size_t w = dictionary.find("/W[1 ");
    if (w == std::string_view::npos) Fail("unexpected /W in the cross-reference stream");
    const uint64_t width = Number(dictionary.substr(w + 5), "/W");
    if (width != 4 && width != 5) Fail("unexpected offset width");
    const uint64_t length = Entry(dictionary, "/Length");
    const size_t entry = 3 + width;
    if (length != size * entry) Fail("the cross-reference stream's length does not match /Size");
    const std::string_view data = at.substr(stream + 9);
    if (data.size() < length || data.substr(length) != "\nendstream\nendobj\nstartxref\n" +
                                                           std::to_string(offset) + "\n%%EOF\n") {
      Fail("the cross-reference stream does not end the file");
    }
    if (xref_number_ + 1 != size) Fail("the cross-reference stream is not the last object");
    xref_.resize(size);
    for (uint64_t n = 0; n < size; ++n) {
      const std::string_view e = data.substr(n * entry, entry);
      XrefEntry& x = xref_[n];
      x.type = static_cast<unsigned char>(e[0]);
      for (size_t k = 1; k <= width; ++k)
        x.field2 = x.field2 << 8 | static_cast<unsigned char>(e[k]);
      x.field3 =
          static_cast<unsigned char>(e[1 + width]) << 8 | static_cast<unsigned char>(e[2 + width]);
      if (n == 0 ? x.type != 0 : x.type != 1 && x.type != 2)
        Fail("an object is missing from the cross-reference");
    }
    for (const std::string_view key : {"/Root ", "/Info "}) {
      const uint64_t target = Entry(dictionary, key.substr(0, 5));
      if (target == 0 || target >= size) Fail("the trailer names an object that does not exist");
    }
    if (xref_[xref_number_].type != 1 || xref_[xref_number_].field2 != offset) {
      Fail("the cross-reference stream is not where its entry says");
    }
  }

  void ReadStreamObject(uint32_t number) {
    const uint64_t offset = xref_[number].field2;
    if (offset >= file_.size()) Fail("an object's offset is past the end");
    const std::string head = std::to_string(number) + " 0 obj\n";
    const std::string_view at = file_.substr(offset);
    if (!at.starts_with(head)) Fail("object " + std::to_string(number) + " is not at its offset");
    const size_t stream = at.find(">>stream\n");
    if (stream == std::string_view::npos) Fail("an object outside object streams is no stream");
    const std::string_view dictionary = at.substr(head.size(), stream + 2 - head.size());
    Lex(dictionary, "a stream dictionary");
    const uint64_t length = Entry(dictionary, "/Length");
    const std::string_view data = at.substr(stream + 9);
    if (data.size() < length || !data.substr(length).starts_with("\nendstream\nendobj\n")) {
      Fail("object " + std::to_string(number) + "'s /Length does not end its stream");
    }
    if (dictionary.find("/Filter/FlateDecode") == std::string_view::npos)
      Fail("a stream not compressed");
    std::string inflated = Inflate(data.substr(0, length));
    if (dictionary.find("/Type/ObjStm") != std::string_view::npos) {
      ReadObjectStream(number, dictionary, inflated);
    } else {
      streams_[number] = std::move(inflated);
    }
  }

  void ReadObjectStream(uint32_t number, std::string_view dictionary, const std::string& data) {
    const uint64_t count = Entry(dictionary, "/N");
    const uint64_t first = Entry(dictionary, "/First");
    if (first > data.size()) Fail("an object stream's /First is past its data");
    std::string_view index(data.data(), first);
    std::vector<std::pair<uint64_t, uint64_t>> objects;  // number, offset
    for (uint64_t k = 0; k < count; ++k) {
      while (!index.empty() && IsWhite(index.front())) index.remove_prefix(1);
      const uint64_t object = Number(index, "an object stream's index");
      index.remove_prefix(index.find(' ') + 1);
      const uint64_t at = Number(index, "an object stream's index");
      const size_t blank = index.find(' ');
      index.remove_prefix(blank == std::string_view::npos ? index.size() : blank + 1);
      if (!objects.empty() && at < objects.back().second)
        Fail("an object stream's offsets go back");
      if (object >= xref_.size() || xref_[object].type != 2 || xref_[object].field2 != number ||
          xref_[object].field3 != k) {
        Fail("an object of an object stream is not where the cross-reference says");
      }
      objects.emplace_back(object, at);
    }
    const std::string_view bodies = std::string_view(data).substr(first);
    for (size_t k = 0; k < objects.size(); ++k) {
      const uint64_t begin = objects[k].second;
      const uint64_t end = k + 1 < objects.size() ? objects[k + 1].second : bodies.size();
      if (end > bodies.size()) Fail("an object stream's offset is past its data");
      const std::string_view body = bodies.substr(begin, end - begin);
      Lex(body, "object " + std::to_string(objects[k].first));
      bodies_[objects[k].first] = std::string(body);
    }
  }

  // Text shown in 2-byte codes (Identity-H); BT and ET paired.
  void CheckContent(const std::string& content) {
    int open = 0;
    int texts = 0;
    Lex(
        content, "a page's contents",
        [](const std::string& shown) {
          if (shown.size() % 2 != 0) Fail("a text shown is not made of 2-byte codes");
        },
        [&](std::string_view token) {
          if (token == "BT") {
            if (open++ != 0) Fail("a text object begins inside another");
            ++texts;
          } else if (token == "ET") {
            if (--open != 0) Fail("a text object ends that never began");
          }
        });
    if (texts == 0 || open != 0) Fail("a page's text objects are not closed");
  }

  std::string_view file_;
  std::vector<XrefEntry> xref_;
  uint32_t xref_number_ = 0;
  std::map<uint64_t, std::string> streams_;  // inflated, but the object streams
  std::map<uint64_t, std::string> bodies_;   // objects of the object streams
  std::set<uint64_t> content_objects_;
};

}  // namespace

std::string PdfStructureProblem(std::string_view file) {
  try {
    PdfReader(file).Check();
  } catch (const Problem& problem) {
    return problem.text;
  }
  return {};
}

}  // namespace nrw::fuzz
