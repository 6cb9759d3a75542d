// TBookWriter: the rows an import writes into the book, on a connection inside the caller's
// transaction, with statements prepared once per table.
//
// The files' text codes (participants, operations, observations) become integers: the same
// text code of a company always gets the same integer (kept in IMPORTACAOCODIGO), a new one the
// next integer after the table's largest. Documents get the next keys after the company's
// largest of their movement. Amounts are in cents and rates in hundredths of a percent;
// std::nullopt is written as NULL, never as zero.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "nrw/book/efd_record.h"
#include "nrw/rtl/export.h"

namespace nrw {
class IConnection;
class IStatement;
}  // namespace nrw

namespace nrw::book {

enum class TMovement { Entrada = 0, Saida = 1 };

// "ENT" or "SAI", as the table names have it.
NRW_API std::string_view MovementSuffix(TMovement movement);

// The kinds of text code an import maps to integers.
enum class TCodeKind { Participant, Operation, Observation };

struct NRW_API TDocumentRow {
  TMovement Movement = TMovement::Saida;
  int Establishment = 0;
  TCivilDay Day;
  std::optional<int64_t> Number;
  std::string Species;
  std::string Series;
  std::optional<int> Participant;
};

struct NRW_API TTaxRow {
  int Cfop = 0;
  std::optional<int> Operation;
  int TaxKind = 1;               // TIPOIMPOSTO: 1 ICMS, 2 IPI, 3 ICMS-ST
  std::optional<int64_t> Rate;   // hundredths of a percent
  std::optional<int64_t> Value;  // cents: VALORCONTABIL
  std::optional<int64_t> Base;   // cents
  std::optional<int64_t> Tax;    // cents
};

struct NRW_API TComplementaryRow {
  int Seq = 0;
  std::optional<int> Operation;
  std::optional<int64_t> Base;
  std::optional<int64_t> LineRate;  // the rate of the tax line it belongs to (ALIQCOMPL)
  std::optional<int64_t> Tax;
  int Cfop = 0;
  std::optional<int64_t> Rate;  // its own rate (ALIQIMPOSTO)
  std::optional<int> Observation;
};

struct NRW_API TCompanyChoice {
  std::string Cnpj;  // 14 digits
  std::string Name;
  std::optional<int> Requested;  // --company
};

class NRW_API TBookWriter {
 public:
  explicit TBookWriter(IConnection& connection);
  ~TBookWriter();
  TBookWriter(const TBookWriter&) = delete;
  TBookWriter& operator=(const TBookWriter&) = delete;

  // Inside the import's transaction: creates the book's tables in an empty database and the
  // importer's where they are missing. A new book gets its secondary indexes from
  // FinishDatabase, built once over the rows loaded instead of row by row.
  static void PrepareDatabase(IConnection& connection, bool& new_book);
  static void FinishDatabase(IConnection& connection, bool new_book);

  // The company of a CNPJ (by its first 8 digits), created when the book has none; raises
  // EImportError when --company names another company's code or two companies share the root.
  int ResolveCompany(const TCompanyChoice& choice);
  int Company() const { return company_; }
  // Writes for a company already in the book.
  void UseCompany(int company) { company_ = company; }

  void PutEstablishment(int code, std::string_view name, std::string_view state,
                        std::string_view cnpj);
  // The integer of a text code, given when new; `Known` only looks it up.
  int MapCode(TCodeKind kind, std::string_view text);
  std::optional<int> KnownCode(TCodeKind kind, std::string_view text) const;
  void PutParticipant(int code, std::string_view name, std::string_view state);
  void PutOperation(int code, std::string_view description);
  void PutObservation(int code, std::string_view text);

  // The next free key of the movement (the first call reads the book's largest).
  int64_t NextKey(TMovement movement);
  // The key last given, or std::nullopt when none was given.
  std::optional<int64_t> FirstKey(TMovement movement) const;
  std::optional<int64_t> LastKey(TMovement movement) const;
  int64_t InsertDocument(const TDocumentRow& document);
  void InsertTaxRow(TMovement movement, int64_t key, const TTaxRow& row);
  void InsertComplementary(TMovement movement, int64_t key, const TDocumentRow& document,
                           const TComplementaryRow& row);
  // Gives the CFOPs used by the import that the book lacks (or has without a description) the
  // description of the published table.
  void FillCfopDescriptions();

  // Sends the rows kept for a server's COPY (a no-op elsewhere); before anything reads them.
  void Flush();

  // Removes the documents of a movement with keys in [first, last], their tax rows and their
  // complementary entries.
  void DeleteDocuments(TMovement movement, int64_t first, int64_t last);
  // Removes a document's tax rows and complementary entries; the document stays.
  void DeleteTaxRows(TMovement movement, int64_t key);

 private:
  struct NRW_HIDDEN TStatements;
  struct NRW_HIDDEN TCopies;
  void FlushWhenFull();
  IConnection& connection_;
  std::unique_ptr<TCopies> copies_;  // null unless the connection takes COPY
  std::unique_ptr<TStatements> statements_;
  int company_ = 0;
  std::map<std::pair<TCodeKind, std::string>, int, std::less<>> codes_;
  std::map<TCodeKind, int> largest_code_;
  std::optional<int64_t> next_key_[2];
  std::optional<int64_t> first_key_[2];
  std::set<int> cfops_;
};

}  // namespace nrw::book
