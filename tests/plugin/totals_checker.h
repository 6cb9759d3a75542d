// Reads the lines a run printed back into the tax lines each one stands for, and checks them
// against the book itself:
//  - every line's base and tax value against the book's own sums over those tax lines (of the
//    run's tax kind, pImposto, or of every kind), and its accounting value against the sharing
//    rule computed here straight in SQL (in a totals row, the lowest kind among a document's
//    lines carries its value: by the sum of that kind's bases when one of its lines has a base,
//    otherwise by that kind's accounting values; folded into base codes, the row holds the
//    document's lines of every code of the base);
//  - every total against the sum of the lines printed under it (its block of the page, limited
//    to the tax lines it stands for);
//  - and, given the runs of both layouts on the same book and dialog, the totals both print.
// Amounts are compared to the cent, as printed. The book's amounts must be whole cents.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "nrw/data/connection.h"

namespace nrw::plugin {

struct TotalsRun {
  std::vector<nlohmann::json> trace;          // the engine's call log of the run
  std::map<std::string, std::string> dialog;  // the dialog values the run was given
  std::vector<int> companies;                 // in the order they were printed
};

using Cents = std::array<int64_t, 3>;  // accounting value, base, tax value

struct TotalsReport {
  std::vector<std::string> failures;
  // What each printed scope adds up to, keyed by the scope's text; totalization lines and
  // state-group totals apart.
  std::map<std::string, Cents> totals;
  int lines = 0;  // amount lines read
};

// Checks one run against the book, opened on `book`.
TotalsReport CheckTotals(IConnection& book, const TotalsRun& run);

// The scopes both layouts print, with differing amounts (bases and taxes only, without
// `accounting`).
std::vector<std::string> CompareLayouts(const TotalsReport& detailed, const TotalsReport& summary,
                                        bool accounting = true);

}  // namespace nrw::plugin
