#include "nrw/book/nfe_import.h"

#include <fmt/format.h>

#include <fstream>
#include <set>

#include "book/import_log.h"
#include "book/reference_tables.h"
#include "book/sha256.h"
#include "nrw/book/book_writer.h"
#include "nrw/book/import_error.h"
#include "nrw/book/nfe_booking.h"
#include "nrw/book/nfe_reader.h"
#include "nrw/data/connection.h"

namespace nrw::book {
namespace {

// What the book holds of an access key.
struct TKnownKey {
  std::optional<int64_t> Import;
  std::optional<int> Company;
  TMovement Movement = TMovement::Saida;
  std::optional<int64_t> Document;
  bool Cancelled = false;
};

std::optional<TKnownKey> FindKey(IConnection& connection, const std::string& key) {
  auto statement = connection.Prepare(fmt::format(
      "select IDIMPORTACAO, CODIGOEMPRESA, MOVIMENTO, CHAVELCTOFIS, CANCELADA from IMPORTACAONFE "
      "where CHAVEACESSO = {}",
      connection.Placeholder(1)));
  statement->BindText(0, key);
  if (!statement->Step()) return std::nullopt;
  const auto optional = [&](int column) -> std::optional<int64_t> {
    if (statement->ValueClass(column) == TValueClass::vcNull) return std::nullopt;
    return statement->ColumnInt64(column);
  };
  TKnownKey known;
  known.Import = optional(0);
  if (const auto company = optional(1)) known.Company = static_cast<int>(*company);
  known.Movement = statement->ColumnText(2) == "ENT" ? TMovement::Entrada : TMovement::Saida;
  known.Document = optional(3);
  known.Cancelled = statement->ColumnInt64(4) != 0;
  while (statement->Step()) {
  }
  return known;
}

void ForgetKey(IConnection& connection, const std::string& key) {
  auto statement = connection.Prepare(
      fmt::format("delete from IMPORTACAONFE where CHAVEACESSO = {}", connection.Placeholder(1)));
  statement->BindText(0, key);
  statement->Execute();
}

void RecordKey(IConnection& connection, const std::string& key, std::optional<int64_t> import,
               std::optional<int> company, TMovement movement, std::optional<int64_t> document,
               bool cancelled) {
  ForgetKey(connection, key);
  std::string placeholders;
  for (int i = 1; i <= 6; ++i) placeholders += (i > 1 ? ", " : "") + connection.Placeholder(i);
  auto statement = connection.Prepare(
      fmt::format("insert into IMPORTACAONFE (CHAVEACESSO, IDIMPORTACAO, CODIGOEMPRESA, "
                  "MOVIMENTO, CHAVELCTOFIS, CANCELADA) values ({})",
                  placeholders));
  statement->BindText(0, key);
  if (import) {
    statement->BindInt64(1, *import);
  } else {
    statement->BindNull(1);
  }
  if (company) {
    statement->BindInt64(2, *company);
  } else {
    statement->BindNull(2);
  }
  statement->BindText(3, MovementSuffix(movement));
  if (document) {
    statement->BindInt64(4, *document);
  } else {
    statement->BindNull(4);
  }
  statement->BindInt64(5, cancelled ? 1 : 0);
  statement->Execute();
}

std::string SpeciesOf(const std::string& model) {
  return model == "65" ? "NFCE" : model == "55" ? "NFE" : model;
}

class TNfeImport {
 public:
  TNfeImport(IConnection& connection, const std::filesystem::path& path, const std::string& name,
             const TNfeImportOptions& options)
      : connection_(connection), path_(path), name_(name), options_(options), writer_(connection) {
    summary_.File = name;
    summary_.Kind = "NFE";
  }

  TImportSummary Run() {
    const TNfeFile file = ReadNfe(path_, name_);
    if (const auto* invoice = std::get_if<TNfeInvoice>(&file)) {
      Invoice(*invoice);
    } else if (const auto* cancellation = std::get_if<TNfeCancellation>(&file)) {
      Cancellation(*cancellation);
    } else {
      summary_.Note = fmt::format("evento {} de NF-e, sem efeito nos livros",
                                  std::get<TNfeOtherEvent>(file).Kind);
    }
    return summary_;
  }

 private:
  void Invoice(const TNfeInvoice& invoice) {
    std::optional<TKnownKey> known = FindKey(connection_, invoice.Key);
    bool cancelled = false;
    if (known && known->Document) {
      if (!options_.Replace) {
        summary_.Note = fmt::format(
            "NF-e {} já está no banco (não importada de novo; --replace a "
            "substitui)",
            invoice.Key);
        return;
      }
      writer_.UseCompany(*known->Company);
      writer_.DeleteDocuments(known->Movement, *known->Document, *known->Document);
      if (known->Import) DeleteImportRow(*known->Import);
      summary_.Replaced = true;
    }
    if (known) cancelled = known->Cancelled;

    const TNfeSide side = OwnSide(invoice, OwnCnpjs(), name_);
    const bool issued = side.Issued;
    const TNfeParty& self = issued ? invoice.Issuer : invoice.Receiver;
    const TNfeParty& other = issued ? invoice.Receiver : invoice.Issuer;
    const std::string& cnpj = side.Cnpj;
    const TMovement movement = side.Movement;

    summary_.Company =
        writer_.ResolveCompany({.Cnpj = cnpj, .Name = self.Name, .Requested = options_.Company});
    summary_.Establishment = std::stoi(cnpj.substr(8, 4));
    writer_.PutEstablishment(summary_.Establishment, self.Name, self.State, cnpj);

    TDocumentRow row;
    row.Movement = movement;
    row.Establishment = summary_.Establishment;
    row.Day = side.Day;
    row.Number = invoice.Number;
    row.Species = SpeciesOf(invoice.Model);
    row.Series = invoice.Series;
    if (!other.Document.empty()) {
      row.Participant = writer_.MapCode(TCodeKind::Participant, other.Document);
      writer_.PutParticipant(*row.Participant, other.Name, other.State);
      summary_.Participants = 1;
    }
    summary_.First = summary_.Last = row.Day;
    const int64_t key = writer_.InsertDocument(row);
    summary_.Documents = 1;
    if (cancelled) {
      summary_.Cancelled = 1;
      summary_.Note = "cancelada: sem linhas de imposto";
    } else {
      WriteTaxRows(invoice, movement, key, !issued);
    }
    TImportRecord record;
    record.Kind = "NFE";
    record.File = name_;
    record.Digest = FileDigest(path_);
    record.Company = summary_.Company;
    record.Establishment = summary_.Establishment;
    record.First = record.Last = row.Day;
    (movement == TMovement::Entrada ? record.EntryFirst : record.ExitFirst) = key;
    (movement == TMovement::Entrada ? record.EntryLast : record.ExitLast) = key;
    record.Documents = 1;
    record.TaxRows = summary_.TaxRows;
    record.Participants = summary_.Participants;
    writer_.Flush();
    const int64_t id = RecordImport(connection_, record);
    RecordKey(connection_, invoice.Key, id, summary_.Company, movement, key, cancelled);
    writer_.FillCfopDescriptions();
  }

  void WriteTaxRows(const TNfeInvoice& invoice, TMovement movement, int64_t key, bool map_cfops) {
    int64_t lines_value = 0;
    for (const TNfeLineGroup& group : GroupItems(invoice, map_cfops, options_.CfopMap)) {
      const int first = group.Cfop / 1000;
      if ((movement == TMovement::Entrada) != (first >= 1 && first <= 3)) {
        throw EImportError(fmt::format(
            "{}: a NF-e {} tem o CFOP {} num documento de {} (veja --cfop-map)", name_, invoice.Key,
            group.Cfop, movement == TMovement::Entrada ? "entrada" : "saída"));
      }
      std::vector<TTaxRow> rows = {
          {group.Cfop, Operation(), 1, group.Rate, group.Value, group.Base, group.Tax}};
      if (group.StBase != 0 || group.StTax != 0) {
        rows.push_back(
            {group.Cfop, Operation(), 3, group.StRate, group.Value, group.StBase, group.StTax});
      }
      if (group.Ipi != 0) {
        rows.push_back(
            {group.Cfop, Operation(), 2, group.IpiRate, group.Value, group.IpiBase, group.Ipi});
      }
      for (const TTaxRow& tax_row : rows) {
        writer_.InsertTaxRow(movement, key, tax_row);
        ++summary_.TaxRows;
      }
      lines_value += group.Value;
    }
    if (lines_value != invoice.Total) {
      summary_.Note = fmt::format("as linhas somam {} e o vNF da nota é {}",
                                  FormatAmount(lines_value), FormatAmount(invoice.Total));
    }
  }

  static std::string FormatAmount(int64_t cents) {
    const int64_t magnitude = cents < 0 ? -cents : cents;
    return fmt::format("{}{},{:02}", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  }

  int Operation() {
    if (!operation_) {
      operation_ = writer_.MapCode(TCodeKind::Operation, "");
      writer_.PutOperation(*operation_, "Operação não informada no arquivo");
    }
    return *operation_;
  }

  void Cancellation(const TNfeCancellation& cancellation) {
    const std::optional<TKnownKey> known = FindKey(connection_, cancellation.Key);
    summary_.Cancelled = 1;
    if (!known) {
      RecordKey(connection_, cancellation.Key, std::nullopt, std::nullopt, TMovement::Saida,
                std::nullopt, true);
      summary_.Note = fmt::format(
          "cancelamento da NF-e {}, que o banco ainda não tem: ela entrará sem linhas de imposto",
          cancellation.Key);
      return;
    }
    if (known->Document && known->Company) {
      writer_.UseCompany(*known->Company);
      writer_.DeleteTaxRows(known->Movement, *known->Document);
      summary_.Company = *known->Company;
    }
    RecordKey(connection_, cancellation.Key, known->Import, known->Company, known->Movement,
              known->Document, true);
    summary_.Note =
        fmt::format("cancelamento da NF-e {}: as suas linhas de imposto saíram", cancellation.Key);
  }

  std::set<std::string> OwnCnpjs() {
    if (!options_.OwnCnpjs.empty()) {
      return std::set<std::string>(options_.OwnCnpjs.begin(), options_.OwnCnpjs.end());
    }
    return BookCnpjs(connection_);
  }

  void DeleteImportRow(int64_t id) {
    auto statement = connection_.Prepare(
        fmt::format("delete from IMPORTACAO where IDIMPORTACAO = {}", connection_.Placeholder(1)));
    statement->BindInt64(0, id);
    statement->Execute();
  }

  IConnection& connection_;
  std::filesystem::path path_;
  std::string name_;
  const TNfeImportOptions& options_;
  TBookWriter writer_;
  TImportSummary summary_;
  std::optional<int> operation_;
};

}  // namespace

TImportSummary ImportNfe(IConnection& connection, const std::filesystem::path& path,
                         const std::string& name, const TNfeImportOptions& options) {
  TTransaction transaction(connection);
  bool new_book = false;
  TBookWriter::PrepareDatabase(connection, new_book);
  TImportSummary summary = TNfeImport(connection, path, name, options).Run();
  TBookWriter::FinishDatabase(connection, new_book);
  transaction.Commit();
  return summary;
}

int64_t TNfeItem::OperationValue() const {
  return Products + Freight + Insurance + Other - Discount + StTax + FcpSt + Ipi + IpiReturned;
}

bool LooksLikeNfe(std::string_view head) {
  for (const std::string_view root : {"nfeProc", "procEventoNFe"}) {
    if (head.find(fmt::format("<{}", root)) != std::string_view::npos ||
        head.find(fmt::format(":{}", root)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::map<int, int> ReadCfopMap(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EImportError(fmt::format("{}: não foi possível abrir o arquivo", path.string()));
  std::map<int, int> map;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (line.empty()) continue;
    for (char& c : line) {
      if (c == ';') c = ',';
    }
    const std::vector<std::string> fields = SplitCsvLine(line);
    const auto code = [](const std::string& text) {
      const std::string digits = DigitsOf(text);
      return digits.size() == 4 && digits == text ? std::stoi(digits) : 0;
    };
    if (fields.size() != 2 || code(fields[0]) == 0 || code(fields[1]) == 0) {
      if (number == 1 && map.empty() && code(fields[0]) == 0) continue;  // a header
      throw EImportError(fmt::format(
          "{}, linha {}: esperado CFOP_DO_EMITENTE,CFOP_PRÓPRIO (dois CFOPs de 4 dígitos), não "
          "\"{}\"",
          path.string(), number, line));
    }
    map[code(fields[0])] = code(fields[1]);
  }
  return map;
}

}  // namespace nrw::book
