// The check of a fiscal book against what the report reads (book_dictionary.h): what would make
// a report fail, or print less than the book holds without a word.
//
// The structure (cheap: the catalogue only): every table and column present, each declared with
// a type its kind can use (a date column declared DATE, or text in SQLite, which stores dates as
// ISO text; no code stored as text).
// The data (reads every row once): companies to print, dates stored as dates, with no time part and
// in no other form (they would drop out of the period); NULLs in key columns; companies,
// establishments and operations referenced but not registered, tax rows without operation; CFOPs
// missing from the CFOP table
// (they print without their description); tax rows whose kind a book's IMPOSTO table lacks (no
// dialog choice prints them but every kind at once); tax rows and complementary entries without
// their document and complementary entries whose observation code is not registered (none of them
// ever print).
//
// Each finding names the table (or table.column), says what is wrong and what it does to the
// report, counts the rows or codes concerned and gives a few examples in the book's own terms.
// Values are bound, never spliced into SQL; only the dictionary's names and the integers of a
// code selection reach a statement.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/export.h"
#include "nrw/services/filter_interval.h"

namespace nrw {

class IConnection;
class TTaxRowWatch;

// The company codes the report prints: what a code selection can name (it has no sign: a '-'
// marks an interval) and the report's 32-bit company code holds. A book with any other code is
// refused whole, by `check`, `run` and the page alike.
inline constexpr int64_t kMaxCompanyCode = 2147483647;
inline bool IsPrintableCompanyCode(int64_t code) {
  return code >= 0 && code <= kMaxCompanyCode;
}

struct NRW_API TBookFinding {
  std::string Subject;                // "LCTOFISSAI" or "LCTOFISSAI.DATALCTOFIS"
  std::string Problem;                // "falta a coluna SERIENF"
  std::vector<std::string> Examples;  // at most kBookExamples
  // A run warns about it and goes on, instead of refusing the book (CheckPeriodValues).
  bool WarnOnly = false;

  // "LCTOFISSAI: falta a coluna SERIENF", examples after "; por exemplo ".
  std::string Text() const;
};

inline constexpr int kBookExamples = 3;
// The largest amount (in absolute value) the report prints: its cents stay exact in a double.
inline constexpr double kBookMaxAmount = 1e13;
// The codes a CFOP may have: 4 digits, or 7 with this system's extension; anything else prints
// as no CFOP. The SQL check and the check on the report's read both judge by these.
struct TCfopCodeRange {
  int64_t First;
  int64_t Last;
};
inline constexpr TCfopCodeRange kCfopCodeRanges[] = {{1000, 9999}, {1000000, 9999999}};

struct NRW_API TBookStructure {
  bool Empty = false;  // the database holds none of the report's tables
  int Tables = 0;      // tables and columns looked at
  int Columns = 0;
  std::vector<TBookFinding> Findings;
};

NRW_API TBookStructure CheckBookStructure(IConnection& connection);

// Assumes a structure without findings.
NRW_API std::vector<TBookFinding> CheckBookData(IConnection& connection);

// What a run of these companies (empty: all) and period would leave out without a word: dates
// of documents and complementary entries stored with a time part or as dd/mm/aaaa text that
// fall within the period, and dates in a form that cannot be read at all. Nothing on a
// database whose dates are typed (only SQLite keeps dates as text).
NRW_API std::vector<TBookFinding> CheckPeriodDates(IConnection& connection,
                                                   const std::vector<TCodeInterval>& companies,
                                                   TDateTime first, TDateTime last);

// Tax rows (of `tax_kind` only, unless kEveryTaxKind: those the run reads) and complementary
// entries of these companies' documents of the period whose CFOP has neither 4 nor 7 digits, or
// whose amount or rate is infinite or beyond kBookMaxAmount: the report would print them as no
// CFOP, or as totals nobody can use. NaN cannot be stored. Also, WarnOnly, tax rows without
// operation (CODIGOOPERACAOFIS NULL): the report shows them under no operation, and its break by
// operation leaves them out of the totals.
NRW_API std::vector<TBookFinding> CheckPeriodValues(IConnection& connection,
                                                    const std::vector<TCodeInterval>& companies,
                                                    TDateTime first, TDateTime last,
                                                    int64_t tax_kind = 0);

// CheckPeriodValues in parts, each per movement (entries, exits), so that the tax rows may be
// judged as the report reads them (TTaxRowWatch) instead of read again: JoinPeriodValues gives
// the findings of the parts in the order CheckPeriodValues gives them.
using TMovementFindings = std::array<std::vector<TBookFinding>, 2>;
NRW_API TMovementFindings CheckPeriodEntryValues(IConnection& connection,
                                                 const std::vector<TCodeInterval>& companies,
                                                 TDateTime first, TDateTime last);
NRW_API TMovementFindings CheckPeriodTaxRowValues(IConnection& connection,
                                                  const std::vector<TCodeInterval>& companies,
                                                  TDateTime first, TDateTime last,
                                                  int64_t tax_kind);
// What a watch's reads found, as CheckPeriodTaxRowValues finds it (when the watch Covers()):
// the counts the watch's, the examples read on `connection` from the documents it noted.
NRW_API TMovementFindings TaxRowValueFindings(const TTaxRowWatch& watch, IConnection& connection,
                                              const std::vector<TCodeInterval>& companies,
                                              TDateTime first, TDateTime last, int64_t tax_kind);
NRW_API std::vector<TBookFinding> JoinPeriodValues(TMovementFindings tax_rows,
                                                   TMovementFindings entries);

// Complementary entries of these companies (of EMPRESA, the companies a run prints) and period
// whose observation code is missing or not registered in SPEDFIS0460: the report never prints
// them. Empty when there are none.
NRW_API std::vector<TBookFinding> CheckUnprintedComplementary(
    IConnection& connection, const std::vector<TCodeInterval>& companies, TDateTime first,
    TDateTime last);

// Whether an establishment of these companies (empty: all) registered in ESTAB lies in the
// selection; whether a CFOP of the CFOP table is selected, by itself or by its 4-digit base (the
// provider's rule). A selection that matches nothing prints every company without movement.
NRW_API bool EstablishmentsMatch(IConnection& connection,
                                 const std::vector<TCodeInterval>& companies,
                                 const std::vector<TCodeInterval>& establishments);
NRW_API bool CfopsMatch(IConnection& connection, const std::vector<TCodeInterval>& cfops);
// Whether a tax row of the book has this kind (kEveryTaxKind: true): a kind no row has prints
// every company without movement.
NRW_API bool TaxKindUsed(IConnection& connection, int64_t tax_kind);

}  // namespace nrw
