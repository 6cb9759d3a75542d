// The accounting value that each tax line carries into the report's lines and totals.
//
// A fiscal document counts once in every totals row it belongs to (movement, establishment,
// CFOP code and operation): with the sum of its tax bases when any of its tax lines there has a
// base, the base standing for the accounting value; otherwise with its accounting value once.
// The lines of one tax kind split the document's value between its items and rates, so they add
// up; the other kinds repeat it, so only one kind carries it: the one whose lines add up to the
// most (the lowest kind code on a tie).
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

// The shares of lines that all belong to one movement, CFOP code and operation (a document's
// lines among them are those of its key), in the lines' order. A base that is not 0, NaN
// included, makes its document count by its bases.
std::vector<double> RatearValorContabil(std::span<const TLinhaRateio> linhas);

}  // namespace nrw::plugin
