// A generator of NF-e XML files for the tests: the invoices of one month of an establishment
// (its own exits, NFC-e without receiver, a receiver abroad, the invoices of suppliers to it),
// items under several CSTs, CFOPs and rates with freight, discounts, reduced bases, ICMS-ST with
// FCP-ST and IPI, cancellation events of some, and the figures the book must hold after their
// import, computed as the files are written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/efd_generator.h"

namespace nrw::test_support {

struct NfeSetOptions {
  uint32_t Seed = 1;
  int Invoices = 20;
  std::string Cnpj = "12345678000190";  // the own establishment
  int Year = 2026;
  int Month = 3;
  int Cancelled = 2;  // invoices with a cancellation event
};

struct NfeExpected {
  // Per movement, own CFOP and rate: the items' operation values, ICMS bases and taxes.
  std::map<EfdKey, EfdSums> Icms;
  int Documents = 0;
  int TaxRows = 0;
  std::vector<std::string> CancelledKeys;
};

// Writes one file per invoice (nfe-NNN.xml) and per cancellation (canc-NNN.xml) into `folder`;
// returns the invoices' files, then the events'.
std::vector<std::filesystem::path> GenerateNfeSet(const NfeSetOptions& options,
                                                  const std::filesystem::path& folder,
                                                  NfeExpected* expected = nullptr);

// One authorized invoice's XML with the status given (100 authorized; others are refused).
std::string NfeInvoiceXml(const std::string& key, const std::string& issuer,
                          const std::string& receiver, const std::string& status = "100");

}  // namespace nrw::test_support
