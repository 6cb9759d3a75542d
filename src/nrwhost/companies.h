// The companies dataset a run hands to the report: one row per company, in ascending code, with
// the integer column CODIGOEMPRESA, read from EMPRESA on the run's default connection.
//
// The selection uses the grammar of the other code selections ("3", "1,3,5-8", "2; 4"); blank
// selects every company of EMPRESA. A listed code that EMPRESA lacks, or an interval holding
// no company, is a usage error naming them all; so is a selection that does not parse.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/report/engine.h"

namespace nrw::nrwhost {

// A book with a company code the report cannot print (IsPrintableCompanyCode) is refused whole,
// whatever the selection, as `check` reports it: a usage error naming the codes.
std::unique_ptr<TnClientDataSetMem> SelectCompanies(std::string_view selection);
void CheckPrintableCompanyCodes(const std::vector<int64_t>& codes);
// The dataset of these companies, in this order (no look-up: they were selected before).
std::unique_ptr<TnClientDataSetMem> CompaniesOf(const std::vector<int64_t>& codes);
// The codes of a companies dataset, in its order.
std::vector<int64_t> CompanyCodes(TDataSet& empresas);
// The dataset with no company: the report returns at once (a dialog session).
std::unique_ptr<TnClientDataSetMem> NoCompanies();

// Name and CNPJ of a company for the page header; none when EMPRESA lacks the code.
std::optional<TCompanyInfo> LookupCompany(int codigo);

}  // namespace nrw::nrwhost
