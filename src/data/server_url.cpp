#include "nrw/data/server_url.h"

#include <fmt/format.h>

#include <cctype>
#include <memory>
#include <vector>

#include "nrw/rtl/text.h"

namespace nrw {

namespace {

constexpr std::string_view kMask = "****";

struct TSpan {
  size_t Begin = 0;
  size_t End = 0;  // exclusive; Begin == End: none
};

// Where the password of the user part (user:secret@) lies, if any.
TSpan UserInfoPassword(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  const size_t start = scheme + 3;
  const size_t authority_end = url.find_first_of("/?", start);
  const std::string_view authority = url.substr(
      start, authority_end == std::string_view::npos ? url.size() - start : authority_end - start);
  const size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return {};
  const size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return {};
  return {start + colon + 1, start + at};
}

std::string PercentDecoded(std::string_view text);

// A query parameter that libpq takes for the password, however its name is written
// (?pass%77ord=): its name percent-decoded; in any case, so that a name libpq refuses is still
// not shown in the message that refuses it.
bool IsPasswordKey(std::string_view key) {
  return SameText(PercentDecoded(key), "password");
}

// Where the values of password= parameters of the query string lie.
std::vector<TSpan> QueryPasswords(std::string_view url) {
  std::vector<TSpan> spans;
  const size_t query = url.find('?');
  if (query == std::string_view::npos) return spans;
  size_t pos = query + 1;
  while (pos < url.size()) {
    size_t end = url.find('&', pos);
    if (end == std::string_view::npos) end = url.size();
    const std::string_view pair = url.substr(pos, end - pos);
    const size_t equals = pair.find('=');
    if (equals != std::string_view::npos && IsPasswordKey(pair.substr(0, equals))) {
      spans.push_back({pos + equals + 1, end});
    }
    pos = end + 1;
  }
  return spans;
}

std::vector<TSpan> PasswordSpans(std::string_view url) {
  std::vector<TSpan> spans;
  const TSpan user = UserInfoPassword(url);
  if (user.End > user.Begin) spans.push_back(user);
  for (const TSpan& span : QueryPasswords(url)) {
    if (span.End > span.Begin) spans.push_back(span);
  }
  return spans;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        result.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    result.push_back(text[i]);
  }
  return result;
}

void ReplaceAll(std::string& text, std::string_view secret) {
  if (secret.empty()) return;
  size_t pos = text.find(secret);
  while (pos != std::string::npos) {
    text.replace(pos, secret.size(), kMask);
    pos = text.find(secret, pos + kMask.size());
  }
}

// The words of libpq's options ("-c search_path=livros -c work_mem=64MB"), split at blanks; a
// backslash keeps the character after it, as the server reads them.
std::vector<std::string> OptionWords(std::string_view options) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < options.size(); ++i) {
    const char c = options[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\' && i + 1 < options.size()) {
      word.push_back(options[++i]);
    } else {
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace

bool IsServerUrl(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::string RedactServerUrl(std::string_view url) {
  std::string result(url);
  const std::vector<TSpan> spans = PasswordSpans(url);
  // From the end, so that earlier positions stay valid.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    result.replace(span->Begin, span->End - span->Begin, kMask);
  }
  return result;
}

std::string RedactServerSecrets(std::string_view text, std::string_view url) {
  std::string result(text);
  for (const TSpan& span : PasswordSpans(url)) {
    const std::string_view secret = url.substr(span.Begin, span.End - span.Begin);
    ReplaceAll(result, secret);
    ReplaceAll(result, PercentDecoded(secret));
  }
  return result;
}

std::string SearchPathOfOptions(std::string_view options) {
  const std::vector<std::string> words = OptionWords(options);
  std::string found;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string setting;
    if (words[i] == "-c" && i + 1 < words.size()) {
      setting = words[++i];
    } else if (words[i].starts_with("--")) {
      setting = words[i].substr(2);
    } else if (words[i].starts_with("-c")) {
      setting = words[i].substr(2);
    } else {
      continue;
    }
    const size_t equals = setting.find('=');
    if (equals == std::string::npos) continue;
    std::string name = setting.substr(0, equals);
    for (char& c : name) c = c == '-' ? '_' : static_cast<char>(std::tolower(c));
    if (name == "search_path") found = setting.substr(equals + 1);
  }
  return found;
}

}  // namespace nrw
