#include "nrw/book/tax_row_watch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "nrw/book/book_check.h"
#include "nrw/data/connection.h"

namespace nrw {
namespace {

bool InCfopRange(double code) {
  for (const TCfopCodeRange& range : kCfopCodeRanges) {
    if (code >= static_cast<double>(range.First) && code <= static_cast<double>(range.Last)) {
      return true;
    }
  }
  return false;
}

bool BadCfop(const TCellView& cell) {
  switch (cell.Class) {
    case TValueClass::vcInteger:
      return !InCfopRange(static_cast<double>(cell.Integer));
    case TValueClass::vcFloat:
      return !InCfopRange(cell.Float);
    default:  // NULL; a text (SQLite sorts it after every number) or a blob
      return true;
  }
}

// The number a text begins with, as SQLite reads a text in arithmetic ("12,5" as 12; no
// "inf"); 0 when it begins with none.
double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const auto digits = [&text, &i] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > from;
  };
  bool any = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    any = digits() || any;
  }
  if (!any) return 0.0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const size_t mark = i++;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) i = mark;
  }
  return std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
}

bool BadAmount(const TCellView& cell) {
  double value = 0.0;
  switch (cell.Class) {
    case TValueClass::vcNull:
      return false;
    case TValueClass::vcInteger:
      value = static_cast<double>(cell.Integer);
      break;
    case TValueClass::vcFloat:
      value = cell.Float;
      break;
    default:
      value = LeadingNumber(cell.Text);
      break;
  }
  // NaN too (a server stores it and sorts it above every number).
  return !(std::abs(value) < kBookMaxAmount);
}

void KeepFirstDocuments(std::vector<TTaxRowExample>& examples) {
  const auto order = [](const TTaxRowExample& e) { return std::pair(e.Company, e.Key); };
  std::sort(
      examples.begin(), examples.end(),
      [&order](const TTaxRowExample& a, const TTaxRowExample& b) { return order(a) < order(b); });
  examples.erase(std::unique(examples.begin(), examples.end(),
                             [&order](const TTaxRowExample& a, const TTaxRowExample& b) {
                               return order(a) == order(b);
                             }),
                 examples.end());
  if (examples.size() > static_cast<size_t>(kBookExamples)) examples.resize(kBookExamples);
}

struct TWatchStore {
  std::mutex Mutex;
  std::shared_ptr<TTaxRowWatch> Watch;
};

TWatchStore& Store() {
  static TWatchStore store;
  return store;
}

}  // namespace

TTaxRowRead::TTaxRowRead(TTaxRowWatch& watch, int movement, int64_t company,
                         const TTaxRowColumns& columns)
    : watch_(watch), movement_(movement), company_(company), columns_(columns) {}

void TTaxRowRead::Judge(const IStatement& row, int64_t key) {
  if (BadCfop(row.Value(columns_.Cfop))) Note(TTaxRowRule::Cfop, key);
  if (BadAmount(row.Value(columns_.ValorContabil))) Note(TTaxRowRule::ValorContabil, key);
  if (BadAmount(row.Value(columns_.BaseImposto))) Note(TTaxRowRule::BaseImposto, key);
  if (BadAmount(row.Value(columns_.ValorImposto))) Note(TTaxRowRule::ValorImposto, key);
  if (BadAmount(row.Value(columns_.AliqImposto))) Note(TTaxRowRule::AliqImposto, key);
  if (row.ValueClass(columns_.Operacao) == TValueClass::vcNull) {
    Note(TTaxRowRule::Operacao, key);
  }
}

void TTaxRowRead::Note(TTaxRowRule rule, int64_t key) {
  const auto index = static_cast<size_t>(rule);
  ++tally_.Counts[index];
  // The rows come by document key: the first documents are those of the examples.
  std::vector<TTaxRowExample>& examples = tally_.Examples[index];
  if (examples.size() < static_cast<size_t>(kBookExamples) &&
      (examples.empty() || examples.back().Key != key)) {
    examples.push_back({company_, key});
  }
}

void TTaxRowRead::Close() {
  watch_.Closed(movement_, company_, std::move(tally_));
}

TTaxRowWatch::TTaxRowWatch(std::vector<int64_t> companies, TDateTime first, TDateTime last,
                           int64_t tax_kind)
    : companies_(std::move(companies)),
      first_(DateOf(first)),
      last_(DateOf(last)),
      tax_kind_(tax_kind) {}

std::unique_ptr<TTaxRowRead> TTaxRowWatch::Open(int movement, int64_t company, TDateTime first,
                                                TDateTime last, int64_t tax_kind, bool narrowed,
                                                const TTaxRowColumns& columns) {
  if (narrowed || tax_kind != tax_kind_ || DateOf(first) != first_ || DateOf(last) != last_ ||
      std::find(companies_.begin(), companies_.end(), company) == companies_.end()) {
    return nullptr;
  }
  return std::make_unique<TTaxRowRead>(*this, movement, company, columns);
}

void TTaxRowWatch::Closed(int movement, int64_t company, TTaxRowTally tally) {
  const std::lock_guard lock(mutex_);
  closed_[{movement, company}] = std::move(tally);
}

bool TTaxRowWatch::Covers() const {
  const std::lock_guard lock(mutex_);
  for (const int64_t company : companies_) {
    for (const int movement : {0, 1}) {
      if (!closed_.contains({movement, company})) return false;
    }
  }
  return true;
}

TTaxRowTally TTaxRowWatch::Tally(int movement) const {
  const std::lock_guard lock(mutex_);
  TTaxRowTally all;
  for (const auto& [read, tally] : closed_) {
    if (read.first != movement) continue;
    for (size_t rule = 0; rule < kTaxRowRules; ++rule) {
      all.Counts[rule] += tally.Counts[rule];
      for (const TTaxRowExample& example : tally.Examples[rule]) {
        all.Examples[rule].push_back(example);
      }
    }
  }
  for (std::vector<TTaxRowExample>& examples : all.Examples) KeepFirstDocuments(examples);
  return all;
}

void SetTaxRowWatch(std::shared_ptr<TTaxRowWatch> watch) {
  TWatchStore& store = Store();
  const std::lock_guard lock(store.Mutex);
  store.Watch = std::move(watch);
}

std::shared_ptr<TTaxRowWatch> TaxRowWatch() {
  TWatchStore& store = Store();
  const std::lock_guard lock(store.Mutex);
  return store.Watch;
}

}  // namespace nrw
