// The selection grammar ("1,3,5-8") and the SQL condition FilterInterval builds from it: any
// bytes as the selection (and sometimes as the column list) are either refused with
// EConvertError/Exception or give intervals in order and a condition made only of the column
// names, the keywords and the integers read. The selection is what a user types in the dialog,
// and the condition is spliced into SQL: nothing else of the text may reach it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"

namespace nrw::fuzz {
namespace {

bool IsNumber(std::string_view token) {
  if (token.empty()) return false;
  for (const char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsColumnName(std::string_view token) {
  if (token.empty()) return false;
  for (const char c : token) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                         (c >= 'a' && c <= 'z') || c == '_' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// Every word of the condition is a keyword, an integer or a column name; parentheses, commas
// and blanks separate them.
void CheckConditionWords(std::string_view condition) {
  std::string word;
  const auto finish = [&word]() {
    if (word.empty()) return;
    const bool known = word == "and" || word == "or" || word == "not" || word == "in" ||
                       word == "between" || IsNumber(word) || IsColumnName(word);
    FuzzCheck(known, "a word of the condition came from outside the grammar: " + word);
    word.clear();
  };
  int depth = 0;
  for (const char c : condition) {
    if (c == ' ' || c == ',' || c == '(' || c == ')') {
      finish();
      if (c == '(') ++depth;
      if (c == ')') --depth;
      FuzzCheck(depth >= 0, "a ')' closes nothing in the condition");
    } else {
      word += c;
    }
  }
  finish();
  FuzzCheck(depth == 0, "the condition's parentheses are not balanced");
}

// The intervals written back in the grammar read as the same intervals.
void CheckRoundTrip(const std::vector<std::pair<int64_t, int64_t>>& intervals) {
  std::string text;
  for (const auto& [first, last] : intervals) {
    FuzzCheck(first >= 0 && first <= last, "an interval ends before it begins");
    if (!text.empty()) text += ',';
    text += std::to_string(first);
    if (last != first) text += '-' + std::to_string(last);
  }
  FuzzCheck(ParseSelection(text) == intervals, "the intervals written back read differently");
}

}  // namespace
}  // namespace nrw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nrw;
  using namespace nrw::fuzz;
  FuzzInput input(data, size);
  const uint8_t mode = input.Byte();
  const int tipo_inclusao = (mode & 1) != 0 ? 2 : 1;
  const bool conector = (mode & 2) != 0;
  const std::string columns((mode & 4) != 0 ? input.Until('\n')
                                            : std::string_view("C.CODIGOESTAB;E.CODIGOESTAB"));
  const std::string_view selection = input.Rest();

  bool parsed = false;
  try {
    const auto intervals = ParseSelection(selection);
    parsed = true;
    CheckRoundTrip(intervals);
  } catch (const EConvertError&) {
  }
  try {
    const std::string condition = FilterInterval(columns, selection, tipo_inclusao, conector, 3);
    FuzzCheck(parsed, "FilterInterval took a selection ParseSelection refuses");
    if (!condition.empty()) {
      FuzzCheck(!conector || condition.starts_with(" and "), "the connector is missing");
      CheckConditionWords(condition);
    }
  } catch (const EConvertError&) {
    FuzzCheck(!parsed, "FilterInterval refused a selection ParseSelection takes");
  } catch (const Exception&) {
    // A column name outside [A-Za-z0-9_.]: refused by name, before any condition is made.
  }
  return 0;
}
