// Named placeholders (`:name`) turned into a dialect's positional ones.
//
// Each distinct name becomes one position, in order of first appearance; a name used again
// takes the same position, so it binds the same value. Names compare without regard to case.
// Text inside quotes ('...', "...", [...]) and comments (-- and /* */) is copied unchanged, and
// so is a double colon (a PostgreSQL cast, `x::int`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nrw {

class IConnection;

struct TNamedStatement {
  std::string Text;                // the statement with the dialect's positional placeholders
  std::vector<std::string> Names;  // the distinct names, in order of first appearance
};

TNamedStatement TranslateNamedParams(std::string_view sql, const IConnection& connection);

// The end (exclusive) of the quoted text or comment that starts at `pos`, or `pos` when none
// starts there. An unterminated one runs to the end of the text.
size_t SkipQuotedOrComment(std::string_view sql, size_t pos);

}  // namespace nrw
