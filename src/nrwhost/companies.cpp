#include "nrwhost/companies.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nrw/book/book_check.h"
#include "nrw/services/data_services.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

using TInterval = std::pair<int64_t, int64_t>;

constexpr std::string_view kCodeColumn = "CODIGOEMPRESA";

std::vector<int64_t> AllCompanyCodes() {
  // Read as 64 bits: a code past the report's 32 is refused by name, not by the dataset.
  const auto dataset =
      ExecutarSQL("select cast(CODIGOEMPRESA as bigint) CODIGOEMPRESA from EMPRESA order by 1", {});
  std::vector<int64_t> codes;
  codes.reserve(dataset->RecordCount());
  TField& code = dataset->FieldByName(kCodeColumn);
  for (dataset->First(); !dataset->Eof(); dataset->Next()) codes.push_back(code.AsLargeInt());
  std::sort(codes.begin(), codes.end());
  CheckPrintableCompanyCodes(codes);
  return codes;
}

std::vector<TInterval> ParseCompanySelection(std::string_view selection) {
  try {
    return ParseSelection(selection);
  } catch (const std::exception& error) {
    throw EUsage(fmt::format("--company: {}", error.what()));
  }
}

// codes is sorted ascending.
bool HoldsAnyCode(const std::vector<int64_t>& codes, const TInterval& interval) {
  const auto first = std::lower_bound(codes.begin(), codes.end(), interval.first);
  return first != codes.end() && *first <= interval.second;
}

std::string IntervalText(const TInterval& interval) {
  if (interval.first == interval.second) return std::to_string(interval.first);
  return fmt::format("{}-{}", interval.first, interval.second);
}

void CheckEveryIntervalHoldsACompany(const std::vector<int64_t>& codes,
                                     const std::vector<TInterval>& intervals) {
  std::vector<std::string> unknown;
  for (const TInterval& interval : intervals) {
    if (!HoldsAnyCode(codes, interval)) unknown.push_back(IntervalText(interval));
  }
  if (unknown.empty()) return;
  throw EUsage(fmt::format(
      "{}: {}", unknown.size() == 1 ? "empresa não cadastrada" : "empresas não cadastradas",
      fmt::join(unknown, ", ")));
}

bool IsSelected(int64_t code, const std::vector<TInterval>& intervals) {
  return std::any_of(intervals.begin(), intervals.end(), [code](const TInterval& interval) {
    return interval.first <= code && code <= interval.second;
  });
}

std::unique_ptr<TnClientDataSetMem> CompaniesDataset(const std::vector<int64_t>& codes) {
  auto dataset = std::make_unique<TnClientDataSetMem>("Empresas");
  dataset->FieldDefs().Add(std::string(kCodeColumn), TFieldType::ftInteger);
  dataset->CreateDataSet();
  TField& code = dataset->FieldByName(kCodeColumn);
  for (const int64_t value : codes) {
    dataset->Append();
    code.SetAsLargeInt(value);
    dataset->Post();
  }
  dataset->First();
  return dataset;
}

}  // namespace

std::unique_ptr<TnClientDataSetMem> SelectCompanies(std::string_view selection) {
  const std::vector<TInterval> intervals = ParseCompanySelection(selection);
  std::vector<int64_t> codes = AllCompanyCodes();
  if (intervals.empty()) return CompaniesDataset(codes);
  CheckEveryIntervalHoldsACompany(codes, intervals);
  std::erase_if(codes, [&intervals](int64_t code) { return !IsSelected(code, intervals); });
  return CompaniesDataset(codes);
}

void CheckPrintableCompanyCodes(const std::vector<int64_t>& codes) {
  std::vector<int64_t> bad;
  std::copy_if(codes.begin(), codes.end(), std::back_inserter(bad),
               [](int64_t code) { return !IsPrintableCompanyCode(code); });
  if (bad.empty()) return;
  throw EUsage(fmt::format(
      "EMPRESA: {} fora de 0 a {}: {}; o relatório não imprime este banco até que mude (veja "
      "nrwhost check)",
      bad.size() == 1 ? "código de empresa" : "códigos de empresa", kMaxCompanyCode,
      fmt::join(bad, ", ")));
}

std::unique_ptr<TnClientDataSetMem> CompaniesOf(const std::vector<int64_t>& codes) {
  return CompaniesDataset(codes);
}

std::vector<int64_t> CompanyCodes(TDataSet& empresas) {
  std::vector<int64_t> codes;
  TField& code = empresas.FieldByName(kCodeColumn);
  for (empresas.First(); !empresas.Eof(); empresas.Next()) codes.push_back(code.AsLargeInt());
  empresas.First();
  return codes;
}

std::unique_ptr<TnClientDataSetMem> NoCompanies() {
  return CompaniesDataset({});
}

std::optional<TCompanyInfo> LookupCompany(int codigo) {
  const auto dataset =
      ExecutarSQL("select NOMEEMPRESA, CNPJ from EMPRESA where CODIGOEMPRESA = :codigo", {codigo});
  dataset->First();
  if (dataset->Eof()) return std::nullopt;
  return TCompanyInfo{dataset->FieldByName("NOMEEMPRESA").AsString(),
                      dataset->FieldByName("CNPJ").AsString()};
}

}  // namespace nrw::nrwhost
