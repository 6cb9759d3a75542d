// The reference tables embedded at build time from demo/data/cfop.csv and demo/data/uf.csv, so
// that an installed host needs no data file.

#include "demo/reference_data.h"

namespace nrw::demo {

namespace {

constexpr std::string_view kCfopCsv =
#include "cfop_csv.inc"
    ;

constexpr std::string_view kUfCsv =
#include "uf_csv.inc"
    ;

}  // namespace

std::string_view CfopCsv() {
  return kCfopCsv;
}
std::string_view UfCsv() {
  return kUfCsv;
}

}  // namespace nrw::demo
