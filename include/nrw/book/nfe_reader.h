// The NF-e XML files of an import: an authorized invoice (nfeProc: NFe/infNFe with its
// protNFe/infProt) or a cancellation event (procEventoNFe with tpEvento 110111), read with
// libxml2 into what the book needs. Amounts are in cents, rates in hundredths of a percent.
//
// A file that is no NF-e, an invoice without authorization (cStat other than 100 or 150), a
// missing element or a value that does not read raise EImportError naming the file and the
// element ("nota.xml, elemento det[2]/prod/vProd: ...").
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nrw/book/efd_record.h"
#include "nrw/rtl/export.h"

namespace nrw::book {

struct NRW_API TNfeItem {
  int Cfop = 0;
  std::string Cst;  // CST (with the origin left out) or CSOSN
  int64_t Rate = 0;
  int64_t Products = 0, Freight = 0, Insurance = 0, Discount = 0, Other = 0;
  int64_t Base = 0, Tax = 0, StBase = 0, StTax = 0, StRate = 0, FcpSt = 0;
  int64_t IpiBase = 0, IpiRate = 0, Ipi = 0, IpiReturned = 0;
  // The item's value in the analytic record: goods, freight, insurance, other charges, ICMS-ST,
  // FCP-ST and IPI, less the discount.
  int64_t OperationValue() const;
};

struct NRW_API TNfeParty {
  std::string Document;  // CNPJ, CPF or the foreign identification
  std::string Name;
  std::string State;  // UF, "EX" abroad
};

struct NRW_API TNfeInvoice {
  std::string Key;  // chNFe, 44 digits
  std::string Model;
  std::string Series;
  int64_t Number = 0;
  TCivilDay Issued;
  std::optional<TCivilDay> Moved;  // dhSaiEnt
  int Direction = 1;               // tpNF: 0 entry, 1 exit, from the issuer's side
  TNfeParty Issuer;
  TNfeParty Receiver;
  int64_t Total = 0;  // vNF
  std::vector<TNfeItem> Items;
};

struct NRW_API TNfeCancellation {
  std::string Key;
};

// Another event of an invoice (a correction letter, an acknowledgement): nothing to book.
struct NRW_API TNfeOtherEvent {
  std::string Kind;  // tpEvento
};

using TNfeFile = std::variant<TNfeInvoice, TNfeCancellation, TNfeOtherEvent>;

NRW_API TNfeFile ReadNfe(const std::filesystem::path& path, const std::string& name);

}  // namespace nrw::book
