// What the tests of the import read back from a book: the ICMS lines summed per movement, CFOP
// and rate, in cents, as the generators give what the files add up to.
#pragma once

#include <cstdint>
#include <map>

#include "nrw/data/connection.h"
#include "support/efd_generator.h"

namespace nrw::book {

int64_t Cents(double value);
// Value is the sum of VALORCONTABIL; Accounting is left 0.
std::map<test_support::EfdKey, test_support::EfdSums> IcmsSums(IConnection& connection);

}  // namespace nrw::book
