#include "nrwhost/serve/serve_companies.h"

#include "nrw/data/connection.h"
#include "nrw/services/data_services.h"
#include "nrwhost/companies.h"
#include "nrwhost/database_target.h"

namespace nrw::nrwhost {

std::vector<TCompanyEntry> ReadCompanyList(const std::string& database) {
  return OnDatabase(database, [&] {
    const auto connection = OpenConnection(database, true);
    const auto dataset = ExecutarSQL(
        "select cast(CODIGOEMPRESA as bigint) CODIGOEMPRESA, NOMEEMPRESA, CNPJ from "
        "EMPRESA order by 1",
        {}, true, true, -1, {}, connection.get());
    std::vector<TCompanyEntry> companies;
    companies.reserve(dataset->RecordCount());
    TField& codigo = dataset->FieldByName("CODIGOEMPRESA");
    TField& nome = dataset->FieldByName("NOMEEMPRESA");
    TField& cnpj = dataset->FieldByName("CNPJ");
    for (dataset->First(); !dataset->Eof(); dataset->Next()) {
      companies.push_back({codigo.AsLargeInt(), nome.AsString(), cnpj.AsString()});
    }
    std::vector<int64_t> codes;
    for (const TCompanyEntry& company : companies) codes.push_back(company.Codigo);
    CheckPrintableCompanyCodes(codes);  // the rule of every run
    return companies;
  });
}

}  // namespace nrw::nrwhost
