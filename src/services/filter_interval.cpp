#include "nrw/services/filter_interval.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>

#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"

namespace nrw {

namespace {

constexpr std::string_view kGrammarHint =
    "use códigos, listas separadas por ',' ou ';' e intervalos 'a-b'";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

class TSelectionParser {
 public:
  explicit TSelectionParser(std::string_view text) : text_(text) {}

  std::vector<TCodeInterval> Parse() {
    std::vector<TCodeInterval> intervals;
    while (true) {
      SkipBlanks();
      if (AtEnd()) break;
      if (IsSeparator(Peek())) {  // an empty item: "1,,2" or a trailing ','
        ++pos_;
        continue;
      }
      intervals.push_back(Item());
      SkipBlanks();
      if (AtEnd()) break;
      if (!IsSeparator(Peek())) Fail();
      ++pos_;
    }
    return intervals;
  }

 private:
  static bool IsSeparator(char c) { return c == ',' || c == ';'; }

  TCodeInterval Item() {
    const int64_t first = Code();
    SkipBlanks();
    if (AtEnd() || Peek() != '-') return {first, first};
    ++pos_;
    SkipBlanks();
    const int64_t last = Code();
    if (first > last) {
      throw EConvertError(fmt::format(
          "Seleção inválida: '{}': o intervalo {}-{} começa depois de terminar; escreva {}-{}",
          text_, first, last, last, first));
    }
    return {first, last};
  }

  int64_t Code() {
    if (AtEnd() || !IsDigit(Peek())) Fail();
    int64_t value = 0;
    while (!AtEnd() && IsDigit(Peek())) {
      const int digit = Peek() - '0';
      if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
        throw EConvertError(fmt::format("Seleção inválida: '{}': código grande demais", text_));
      }
      value = value * 10 + digit;
      ++pos_;
    }
    return value;
  }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++pos_;
  }
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  [[noreturn]] void Fail() const {
    throw EConvertError(fmt::format("Seleção inválida: '{}' ({})", text_, kGrammarHint));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Column names are the caller's SQL; checked anyway, since they are spliced into the condition.
void CheckColumn(std::string_view column) {
  const bool valid = !column.empty() && std::all_of(column.begin(), column.end(), [](char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
  });
  if (!valid) throw Exception(fmt::format("Nome de coluna inválido no filtro: '{}'", column));
}

std::vector<std::string_view> SplitColumns(std::string_view columns) {
  std::vector<std::string_view> result;
  size_t start = 0;
  while (start <= columns.size()) {
    const size_t end = std::min(columns.find_first_of(",;", start), columns.size());
    std::string_view column = columns.substr(start, end - start);
    while (!column.empty() && IsBlank(column.front())) column.remove_prefix(1);
    while (!column.empty() && IsBlank(column.back())) column.remove_suffix(1);
    CheckColumn(column);
    result.push_back(column);
    start = end + 1;
  }
  return result;
}

}  // namespace

std::vector<TCodeInterval> ParseSelection(std::string_view selecao) {
  return TSelectionParser(selecao).Parse();
}

std::string SelectionCondition(std::string_view expression,
                               const std::vector<TCodeInterval>& intervals) {
  if (intervals.empty()) return {};
  std::vector<int64_t> singles;
  std::vector<TCodeInterval> ranges;
  for (const auto& interval : intervals) {
    if (interval.first == interval.second) {
      singles.push_back(interval.first);
    } else {
      ranges.push_back(interval);
    }
  }
  std::sort(singles.begin(), singles.end());
  singles.erase(std::unique(singles.begin(), singles.end()), singles.end());
  std::sort(ranges.begin(), ranges.end());
  ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());

  std::string condition = "(";
  if (!singles.empty()) {
    condition += fmt::format("{} in ({})", expression, fmt::join(singles, ","));
  }
  for (const auto& [first, last] : ranges) {
    if (condition.size() > 1) condition += " or ";
    condition += fmt::format("{} between {} and {}", expression, first, last);
  }
  condition += ")";
  return condition;
}

std::string FilterInterval(std::string_view colunas, std::string_view selecao, int tipo_inclusao,
                           bool conector, int tipo_campo) {
  if (tipo_campo != 3) {
    throw Exception(fmt::format("Tipo de campo {} não suportado no filtro de seleção", tipo_campo));
  }
  if (tipo_inclusao != 1 && tipo_inclusao != 2) {
    throw Exception(
        fmt::format("Tipo de inclusão {} não suportado no filtro de seleção", tipo_inclusao));
  }
  const std::vector<TCodeInterval> intervals = ParseSelection(selecao);
  const std::vector<std::string_view> columns = SplitColumns(colunas);
  if (intervals.empty()) return {};

  // Several columns: a row is selected when any of them is (excluded when any of them is).
  std::string condition;
  for (const auto column : columns) {
    if (!condition.empty()) condition += " or ";
    condition += SelectionCondition(column, intervals);
  }
  if (columns.size() > 1) condition = "(" + condition + ")";
  if (tipo_inclusao == 2) condition = "not " + condition;
  return conector ? " and " + condition : condition;
}

}  // namespace nrw
