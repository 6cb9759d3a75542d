// A query's rows read through COPY (query) TO STDOUT, text format: the server runs the query as a
// plain one (its planner may use parallel workers, which a cursor never gets) and streams every
// row without a round trip per batch; each value's text is the one its type's output function
// gives, as in any text result.
//
// COPY takes no parameters, so the values go into the statement's text. Only values whose text
// this system writes itself become literals: whole numbers, doubles, booleans, dates and
// timestamps, each as a quoted literal of its type (qualified by pg_catalog), which the server
// reads with the same input function as the parameter it replaces. A text or a NULL, whose type
// is left for the server to infer, never does: CopyOutCommand gives none, and the statement is
// read another way. Nor does a statement whose text is not read with certainty here (a `$`
// inside a name, a `;`, an unterminated quote or comment).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nrw {

// A bound value: its text as the server's input function reads it and the type it was bound as
// (0: left for the server to infer).
struct TBoundValue {
  std::optional<std::string> Text;  // none: NULL
  unsigned Type = 0;
};

// "copy (<sql, each $n replaced by the literal of values[n-1]>) to stdout", or none when a value
// or the text cannot be put there safely (see above).
std::optional<std::string> CopyOutCommand(std::string_view sql,
                                          const std::vector<TBoundValue>& values);

// One row of COPY's text format ("a\tb\\tc\t\\N\n"): its values split at the tabs, escapes
// undone, \N read as NULL. The views are valid until the next Split.
class TCopyOutRow {
 public:
  // False when the row does not hold `columns` values.
  bool Split(std::string_view line, size_t columns);

  bool IsNull(size_t column) const { return values_[column].data() == nullptr; }
  std::string_view Text(size_t column) const { return values_[column]; }

 private:
  std::vector<std::string_view> values_;
  std::string unescaped_;  // the values that held escapes, undone
};

}  // namespace nrw
