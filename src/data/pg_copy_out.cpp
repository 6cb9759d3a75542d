#include "data/pg_copy_out.h"

#include <fmt/format.h>

namespace nrw {

namespace {

// Type OIDs of the values that become literals (pg_type.h is a server header).
const char* LiteralTypeName(unsigned type) {
  switch (type) {
    case 16:
      return "pg_catalog.bool";
    case 20:
      return "pg_catalog.int8";
    case 701:
      return "pg_catalog.float8";
    case 1082:
      return "pg_catalog.date";
    case 1114:
      return "pg_catalog.timestamp";
    default:
      return nullptr;
  }
}

std::optional<std::string> LiteralOf(const TBoundValue& value) {
  const char* type = LiteralTypeName(value.Type);
  if (!value.Text || type == nullptr) return std::nullopt;
  // The texts come from this system's own formatting of numbers and dates: a quote or a
  // backslash would mean something else wrote them.
  if (value.Text->find_first_of("'\\") != std::string::npos) return std::nullopt;
  return fmt::format("('{}'::{})", *value.Text, type);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A character of a name: a letter, a digit, _, $ or any byte of a multi-byte character.
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' ||
         u >= 0x80;
}

// The end (one past) of the quoted text opening at `at` ('...', "..." or E'...'), npos when
// it never closes.
size_t QuotedEnd(std::string_view sql, size_t at, bool backslash_escapes) {
  const char quote = sql[at];
  for (size_t i = at + 1; i < sql.size(); ++i) {
    if (backslash_escapes && sql[i] == '\\') {
      ++i;
    } else if (sql[i] == quote) {
      if (i + 1 < sql.size() && sql[i + 1] == quote) {
        ++i;
      } else {
        return i + 1;
      }
    }
  }
  return std::string_view::npos;
}

// The end of the comment opening at `at` ("--" to the line's end, "/*" nested), npos when a
// block comment never closes.
size_t CommentEnd(std::string_view sql, size_t at) {
  if (sql[at] == '-') {
    const size_t end = sql.find('\n', at);
    return end == std::string_view::npos ? sql.size() : end;
  }
  int depth = 0;
  for (size_t i = at; i + 1 < sql.size(); ++i) {
    if (sql[i] == '/' && sql[i + 1] == '*') {
      ++depth;
      ++i;
    } else if (sql[i] == '*' && sql[i + 1] == '/') {
      ++i;
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// The end of the dollar-quoted text opening at `at` ($$...$$ or $tag$...$tag$), npos when there
// is none or it never closes.
size_t DollarQuotedEnd(std::string_view sql, size_t at) {
  size_t tag_end = at + 1;
  while (tag_end < sql.size() && sql[tag_end] != '$') {
    if (!IsNameChar(sql[tag_end])) return std::string_view::npos;
    ++tag_end;
  }
  if (tag_end >= sql.size()) return std::string_view::npos;
  const std::string_view tag = sql.substr(at, tag_end - at + 1);
  const size_t close = sql.find(tag, tag_end + 1);
  return close == std::string_view::npos ? close : close + tag.size();
}

}  // namespace

std::optional<std::string> CopyOutCommand(std::string_view sql,
                                          const std::vector<TBoundValue>& values) {
  std::vector<std::string> literals;
  for (const TBoundValue& value : values) {
    std::optional<std::string> literal = LiteralOf(value);
    if (!literal) return std::nullopt;
    literals.push_back(std::move(*literal));
  }
  constexpr size_t npos = std::string_view::npos;
  std::string text = "copy (\n";
  size_t at = 0;
  while (at < sql.size()) {
    const char c = sql[at];
    const bool after_name = at > 0 && IsNameChar(sql[at - 1]);
    const std::string_view two = sql.substr(at, 2);
    size_t end = at + 1;
    if (c == '\'' || c == '"') {
      // E'...' (e not ending a longer name) reads backslash escapes.
      const bool escapes = c == '\'' && at > 0 && (sql[at - 1] == 'e' || sql[at - 1] == 'E') &&
                           (at < 2 || !IsNameChar(sql[at - 2]));
      end = QuotedEnd(sql, at, escapes);
    } else if (two == "--" || two == "/*") {
      end = CommentEnd(sql, at);
    } else if (c == ';') {
      return std::nullopt;
    } else if (c == '$') {
      // Inside a name ($ may follow its first character) it is no placeholder: unsure, refused.
      if (after_name) return std::nullopt;
      if (at + 1 < sql.size() && IsDigit(sql[at + 1])) {
        size_t digits = at + 1;
        size_t position = 0;
        while (digits < sql.size() && IsDigit(sql[digits])) {
          position = position * 10 + static_cast<size_t>(sql[digits] - '0');
          if (position > literals.size()) return std::nullopt;
          ++digits;
        }
        if (position == 0 || (digits < sql.size() && IsNameChar(sql[digits]))) return std::nullopt;
        text += literals[position - 1];
        at = digits;
        continue;
      }
      end = DollarQuotedEnd(sql, at);
    }
    if (end == npos) return std::nullopt;
    text.append(sql.substr(at, end - at));
    at = end;
  }
  text += "\n) to stdout";
  return text;
}

bool TCopyOutRow::Split(std::string_view line, size_t columns) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  values_.clear();
  unescaped_.clear();
  // Undone escapes never lengthen a value: reserved once, the views into it stay valid.
  unescaped_.reserve(line.size());
  size_t start = 0;
  while (true) {
    size_t end = line.find('\t', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view value = line.substr(start, end - start);
    if (value == "\\N") {
      values_.emplace_back();
    } else if (value.find('\\') == std::string_view::npos) {
      values_.push_back(value);
    } else {
      const size_t from = unescaped_.size();
      for (size_t i = 0; i < value.size(); ++i) {
        char ch = value[i];
        if (ch == '\\' && i + 1 < value.size()) {
          ch = value[++i];
          switch (ch) {
            case 'b':
              ch = '\b';
              break;
            case 'f':
              ch = '\f';
              break;
            case 'n':
              ch = '\n';
              break;
            case 'r':
              ch = '\r';
              break;
            case 't':
              ch = '\t';
              break;
            case 'v':
              ch = '\v';
              break;
            default:  // \\ and any other character stand for themselves
              break;
          }
        }
        unescaped_.push_back(ch);
      }
      values_.emplace_back(unescaped_.data() + from, unescaped_.size() - from);
    }
    if (end == line.size()) break;
    start = end + 1;
  }
  return values_.size() == columns;
}

}  // namespace nrw
