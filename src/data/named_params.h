// Named placeholders (`:name`) turned into a dialect's positional ones.
//
// Each distinct name becomes one position, in order of first appearance; a name used again
// takes the same position, so it binds the same value. Names compare without regard to case.
// Text inside quotes ('...', "...", [...]) and comments (-- and /* */) is copied unchanged, and
// so is a double colon (a PostgreSQL cast, `x::int`).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/rtl/variant.h"

namespace nrw {

class IConnection;
class IStatement;

struct TNamedStatement {
  std::string Text;                // the statement with the dialect's positional placeholders
  std::vector<std::string> Names;  // the distinct names, in order of first appearance
};

TNamedStatement TranslateNamedParams(std::string_view sql, const IConnection& connection);

// The statement prepared on `connection` with each name bound to its value in `values`; a name
// without a value raises Exception naming it and the statement's first line.
std::unique_ptr<IStatement> PrepareNamed(IConnection& connection, std::string_view sql,
                                         const std::map<std::string, Variant>& values);

// The end (exclusive) of the quoted text or comment that starts at `pos`, or `pos` when none
// starts there. An unterminated one runs to the end of the text.
size_t SkipQuotedOrComment(std::string_view sql, size_t pos);

}  // namespace nrw
