#include "data/named_params.h"

#include <fmt/format.h>

#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/text.h"

namespace nrw {

namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

int PositionOf(std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (SameText(names[i], name)) return static_cast<int>(i) + 1;
  }
  names.emplace_back(name);
  return static_cast<int>(names.size());
}

}  // namespace

size_t SkipQuotedOrComment(std::string_view sql, size_t pos) {
  const char c = sql[pos];
  if (c == '\'' || c == '"' || c == '[') {
    const char close = c == '[' ? ']' : c;
    size_t i = pos + 1;
    while (i < sql.size()) {
      if (sql[i] == close) {
        // A doubled quote is an escaped quote inside the text.
        if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
          i += 2;
          continue;
        }
        return i + 1;
      }
      ++i;
    }
    return sql.size();
  }
  if (c == '-' && pos + 1 < sql.size() && sql[pos + 1] == '-') {
    const size_t end = sql.find('\n', pos);
    return end == std::string_view::npos ? sql.size() : end;
  }
  if (c == '/' && pos + 1 < sql.size() && sql[pos + 1] == '*') {
    const size_t end = sql.find("*/", pos + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
  }
  return pos;
}

TNamedStatement TranslateNamedParams(std::string_view sql, const IConnection& connection) {
  TNamedStatement result;
  result.Text.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const size_t skipped = SkipQuotedOrComment(sql, i);
    if (skipped != i) {
      result.Text.append(sql.substr(i, skipped - i));
      i = skipped;
      continue;
    }
    const char c = sql[i];
    if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      result.Text.append("::");
      i += 2;
      continue;
    }
    if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
      size_t end = i + 1;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      const int position = PositionOf(result.Names, sql.substr(i + 1, end - i - 1));
      result.Text.append(connection.Placeholder(position));
      i = end;
      continue;
    }
    result.Text.push_back(c);
    ++i;
  }
  return result;
}

std::unique_ptr<IStatement> PrepareNamed(IConnection& connection, std::string_view sql,
                                         const std::map<std::string, Variant>& values) {
  const TNamedStatement named = TranslateNamedParams(sql, connection);
  auto statement = connection.Prepare(named.Text);
  for (size_t i = 0; i < named.Names.size(); ++i) {
    const auto found = values.find(named.Names[i]);
    if (found == values.end()) {
      throw Exception(
          fmt::format("Parâmetro :{} sem valor. Comando: {}", named.Names[i], FirstLineOf(sql)));
    }
    statement->Bind(static_cast<int>(i), found->second);
  }
  return statement;
}

}  // namespace nrw
