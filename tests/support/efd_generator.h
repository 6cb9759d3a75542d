// A generator of EFD ICMS/IPI files for the tests: random but reproducible books of one
// establishment and month, with every record the importer reads and the pitfalls of real files
// (several CSTs per CFOP, reduced bases, ICMS-ST, IPI from the items, cancelled documents,
// NFC-e without participant, participants abroad, observations and adjustments, energy,
// transport and telecom bills, Latin-1 names, older layouts' shorter records, CRLF, a signature
// after 9999), and the figures the file adds up to, computed as the file is written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace nrw::test_support {

struct EfdFileOptions {
  uint32_t Seed = 1;
  int Documents = 40;
  std::string Cnpj = "12345678000190";
  std::string Name = "Comércio São João Ltda";
  int Year = 2026;
  int Month = 3;
  bool Latin1 = true;
  bool Crlf = true;
  bool Signature = true;
  bool OldLayout = false;  // COD_VER 014: C170, C500 and D100 without the newest fields
  bool StAndIpi = true;    // false: ICMS alone, no ICMS-ST or IPI amounts
};

// The ICMS figures of the file's analytic records for one movement (0 entry, 1 exit), CFOP
// and rate (hundredths of a percent), in cents.
struct EfdSums {
  int64_t Value = 0;       // VL_OPR
  int64_t Base = 0;        // VL_BC_ICMS
  int64_t Tax = 0;         // VL_ICMS
  int64_t Accounting = 0;  // the accounting value the report's rule gives on the ICMS lines
};
using EfdKey = std::tuple<int, int, int64_t>;

struct EfdExpected {
  std::map<EfdKey, EfdSums> Icms;
  // ICMS-ST and IPI: base and tax per movement and CFOP.
  std::map<std::pair<int, int>, std::pair<int64_t, int64_t>> St, Ipi;
  int64_t Debits = 0;   // E110 VL_TOT_DEBITOS
  int64_t Credits = 0;  // E110 VL_TOT_CREDITOS
  int Documents = 0;
  int Cancelled = 0;
  int TaxRows = 0;
  int Participants = 0;
  int Complementary = 0;
  int Unplaced = 0;
};

// The file's bytes.
std::string GenerateEfd(const EfdFileOptions& options, EfdExpected* expected = nullptr);

// "1234,56" for 123456 cents.
std::string EfdAmount(int64_t cents);

}  // namespace nrw::test_support
