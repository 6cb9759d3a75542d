// How the import books an authorized NF-e, shared by the import and by the reconciliation that
// recomputes the book's figures from the XML: which side of the invoice is the company's own
// establishment, the movement that gives it, the day it is booked on, and the invoice's items
// grouped into the tax lines the EFD's analytic record would have (one group per CST, own CFOP
// and rate, in the order they first appear).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nrw/book/book_writer.h"
#include "nrw/book/nfe_reader.h"
#include "nrw/rtl/export.h"

namespace nrw {
class IConnection;
}

namespace nrw::book {

// The own side of an invoice.
struct NRW_API TNfeSide {
  bool Issued = false;  // the establishment issued it; else it received a third party's invoice
  std::string Cnpj;     // 14 digits
  TMovement Movement = TMovement::Saida;
  TCivilDay Day;  // the issue for exits, the entry (else the issue) for entries
};

// The side among `own` CNPJs (the issuer first). An invoice of no own establishment raises
// EImportError naming the file `name`.
NRW_API TNfeSide OwnSide(const TNfeInvoice& invoice, const std::set<std::string>& own,
                         const std::string& name);

// The 14-digit CNPJs of the book's establishments.
NRW_API std::set<std::string> BookCnpjs(IConnection& connection);

// The receiver's CFOP of an item of another's invoice: the map's, else the same code with the
// direction turned (5/6/7 <-> 1/2/3).
NRW_API int OwnCfop(int cfop, const std::map<int, int>& map);

// Amounts in cents, rates in hundredths of a percent.
struct NRW_API TNfeLineGroup {
  std::string Cst;
  int Cfop = 0;
  int64_t Rate = 0;
  int64_t Value = 0, Base = 0, Tax = 0, StBase = 0, StTax = 0, StRate = 0, IpiBase = 0, Ipi = 0,
          IpiRate = 0;
};

// `map_cfops`: the invoice is a third party's, its CFOPs turned into the own ones.
NRW_API std::vector<TNfeLineGroup> GroupItems(const TNfeInvoice& invoice, bool map_cfops,
                                              const std::map<int, int>& map);

}  // namespace nrw::book
