// TTaxRowWatch: the period's value rules for tax rows (CheckPeriodValues, book_check.h) judged on
// the rows as the data provider reads them for the report, so that a run need not read the
// period's tax rows a second time to check them.
//
// The host makes one for the run's companies, period and tax kind and sets it (SetTaxRowWatch)
// while the report prints. The provider opens a TTaxRowRead for each company and movement it
// reads (Open), judges every row it reads and closes it after the last one. Open gives null for
// a read the check does not cover as a whole (another period or kind, an establishment or CFOP
// selection): such a read counts for nothing. Covers() says whether the reads closed hold every
// row the check reads, each company of the run in both movements; else the host checks the tax
// rows in SQL as before. A company read again replaces what its earlier read found.
//
// The rules, with their results the SQL check's: a CFOP that is NULL or has neither 4 nor 7
// digits; an amount or rate (not NULL) that is infinite, NaN or of kBookMaxAmount or more in
// absolute value, a text in a numeric column taken by its leading number as SQLite takes it;
// and, WarnOnly, a tax row without operation. Reads may run on several threads at once.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "nrw/data/connection.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"

namespace nrw {

// In the order CheckPeriodValues gives the findings of a tax-row table.
enum class TTaxRowRule { Cfop, ValorContabil, BaseImposto, ValorImposto, AliqImposto, Operacao };
inline constexpr size_t kTaxRowRules = 6;

// Where a read's statement holds each column the rules judge.
struct NRW_API TTaxRowColumns {
  int Cfop = 0;
  int ValorContabil = 0;
  int BaseImposto = 0;
  int ValorImposto = 0;
  int AliqImposto = 0;
  int Operacao = 0;
};

// A document with a bad row: the check's examples are read from the first of them.
struct NRW_API TTaxRowExample {
  int64_t Company = 0;
  int64_t Key = 0;
};

// Per rule: the rows that break it, and the first documents that hold one, by company and key
// (at most kBookExamples).
struct NRW_API TTaxRowTally {
  std::array<int64_t, kTaxRowRules> Counts{};
  std::array<std::vector<TTaxRowExample>, kTaxRowRules> Examples;
};

class TTaxRowWatch;

class NRW_API TTaxRowRead {
 public:
  TTaxRowRead(TTaxRowWatch& watch, int movement, int64_t company, const TTaxRowColumns& columns);

  // The statement's current row, of the document `key`.
  void Judge(const IStatement& row, int64_t key);
  // The read ended after its last row: what it found counts.
  void Close();

 private:
  void Note(TTaxRowRule rule, int64_t key);

  TTaxRowWatch& watch_;
  int movement_;
  int64_t company_;
  TTaxRowColumns columns_;
  TTaxRowTally tally_;
};

class NRW_API TTaxRowWatch {
 public:
  // The run's companies, in the order it prints them, its period and its tax kind
  // (kEveryTaxKind for every kind).
  TTaxRowWatch(std::vector<int64_t> companies, TDateTime first, TDateTime last, int64_t tax_kind);

  // A read of one company's tax rows of one movement (0 entries, 1 exits); null unless it reads
  // what the check reads of them: the run's period and kind, every establishment and CFOP.
  std::unique_ptr<TTaxRowRead> Open(int movement, int64_t company, TDateTime first, TDateTime last,
                                    int64_t tax_kind, bool narrowed, const TTaxRowColumns& columns);
  bool Covers() const;
  // What the closed reads of one movement found, the examples of every company merged.
  TTaxRowTally Tally(int movement) const;

 private:
  friend class TTaxRowRead;
  void Closed(int movement, int64_t company, TTaxRowTally tally);

  std::vector<int64_t> companies_;
  TDateTime first_;
  TDateTime last_;
  int64_t tax_kind_;
  mutable std::mutex mutex_;
  std::map<std::pair<int, int64_t>, TTaxRowTally> closed_;
};

// The watch of the run that prints now; null (the default) when none.
NRW_API void SetTaxRowWatch(std::shared_ptr<TTaxRowWatch> watch);
NRW_API std::shared_ptr<TTaxRowWatch> TaxRowWatch();

}  // namespace nrw
