// The import of one NF-e XML file into the book, in one transaction.
//
// An authorized invoice of one of the company's own establishments (by --cnpj or the book's
// establishments) becomes one document: an exit or entry of the issuer by tpNF when the issuer
// is the establishment, the other movement when it is the receiver, whose items' CFOPs are
// mapped from the issuer's (5/6/7 to 1/2/3 and back, unless the map says otherwise). Its items,
// grouped by CST, CFOP and rate, become the tax lines the EFD's analytic record would have
// (ICMS, and ICMS-ST and IPI where they have amounts); lines that do not add up to vNF are
// imported with a note. The same access key twice is one document (--replace imports it
// again); a cancellation event removes the document's tax lines, or waits for the invoice.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/book/efd_import.h"
#include "nrw/rtl/export.h"

namespace nrw {
class IConnection;
}

namespace nrw::book {

struct NRW_API TNfeImportOptions {
  std::vector<std::string> OwnCnpjs;  // 14 digits each; empty: the book's establishments
  std::map<int, int> CfopMap;         // the issuer's CFOP -> the receiver's
  std::optional<int> Company;
  bool Replace = false;
};

NRW_API TImportSummary ImportNfe(IConnection& connection, const std::filesystem::path& path,
                                 const std::string& name, const TNfeImportOptions& options);

// Whether the start of a file is an NF-e's: an XML with nfeProc or procEventoNFe.
NRW_API bool LooksLikeNfe(std::string_view head);

// A CFOP map file: one "ISSUER,OWN" (or ';') pair a line, an optional header line. Raises
// EImportError naming the file and the line.
NRW_API std::map<int, int> ReadCfopMap(const std::filesystem::path& path);

}  // namespace nrw::book
