// The companies of a book as the page of `nrwhost serve` lists them: every row of EMPRESA, in
// ascending code, read on a connection of its own (read only) for each call. Failures end as on
// the database of any command (database_target.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TCompanyEntry {
  int64_t Codigo = 0;
  std::string Nome;
  std::string Cnpj;
};

std::vector<TCompanyEntry> ReadCompanyList(const std::string& database);

}  // namespace nrw::nrwhost
