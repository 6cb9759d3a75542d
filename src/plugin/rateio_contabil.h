// The accounting value that each tax line carries into the report's lines and totals.
//
// A fiscal document counts once in every totals row it belongs to (movement, establishment,
// CFOP code and operation). One tax kind carries its value: the lowest kind code among its lines
// there (the data provider usually hands over one kind only; with every kind, ICMS before IPI
// before ICMS-ST), since the other kinds repeat the value. Within that kind the document counts
// with the sum of its tax bases when any of the kind's lines has a base, the base standing for
// the accounting value; otherwise with the sum of the kind's accounting values, which split the
// document's value between its items and rates. The other kinds' lines carry nothing. Nothing
// is decided by comparing amounts, so the outcome never depends on their scale or rounding.
//
// Shared out line by line, the value makes every line and every total of the report the sum of
// its tax lines' shares: totals equal the lines printed under them in both layouts, the result
// does not depend on the order of the lines, and two documents of equal value never merge.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace nrw::plugin {

// What the share of one tax line depends on.
struct TLinhaRateio {
  int64_t Documento = 0;  // CHAVELCTOFIS
  int32_t Tipo = 0;       // TIPOIMPOSTO
  double Contabil = 0;    // VALORCONTABIL
  double Base = 0;        // BASEIMPOSTO
};

// The shares of lines that all belong to one totals row's movement, CFOP code (or base code,
// where the row folds the codes of a base) and operation (a document's lines among them are
// those of its key), in the lines' order. A base that is not 0, NaN included, makes its
// document count by the carrying kind's bases.
std::vector<double> RatearValorContabil(std::span<const TLinhaRateio> linhas);

}  // namespace nrw::plugin
