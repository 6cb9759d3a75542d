// The ICMS figures a set of NF-e XML files declares, computed from the invoices' own items as the
// import books them (nfe_booking.h), for the reconciliation of the report with the invoices. Of
// the book only the own establishments are used, as the import uses them.
//
// One TFileFigures per own establishment and month of the booked day: the period from its first
// to its last booked day, and per movement, own CFOP and rate the sums of the ICMS lines of the
// invoices that are not cancelled, with the accounting value of the report's rule (an invoice's
// lines all stand under one operation). The same access key twice counts once, by the first
// file, as the import keeps it; a cancellation among the files takes its invoice's lines out;
// other events change nothing. An invoice set has no E110: Debits and Credits stay empty.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "nrw/book/efd_figures.h"
#include "nrw/book/nfe_reader.h"
#include "nrw/rtl/export.h"

namespace nrw::book {

struct NRW_API TNfeFiguresOptions {
  std::set<std::string> OwnCnpjs;  // 14 digits each
  std::map<int, int> CfopMap;      // the issuer's CFOP -> the receiver's
};

class NRW_API TNfeFigures {
 public:
  // Raises EImportError for a file the import refuses as unreadable.
  void Read(const std::filesystem::path& path, const std::string& name);
  // In the order of the establishments' CNPJs and months. Raises EImportError for an invoice
  // of no own establishment.
  std::vector<TFileFigures> Figures(const TNfeFiguresOptions& options) const;

 private:
  struct NRW_API TRead {
    std::string Name;
    TNfeInvoice Invoice;
  };
  std::vector<TRead> invoices_;
  std::set<std::string> keys_;
  std::set<std::string> cancelled_;
};

}  // namespace nrw::book
