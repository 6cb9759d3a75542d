#include "nrw/book/efd_import.h"

#include <fmt/format.h>

#include <array>
#include <future>
#include <vector>

#include "book/import_log.h"
#include "book/reference_tables.h"
#include "book/sha256.h"
#include "nrw/book/book_writer.h"
#include "nrw/book/efd_reader.h"
#include "nrw/book/import_error.h"
#include "nrw/data/connection.h"

namespace nrw::book {
namespace {

constexpr int64_t kProgressEvery = 4096;

// Where the fields of an analytic record are: C190, C590, D190 and D590 differ after the
// ICMS value.
struct TAnalyticLayout {
  std::string_view Name;
  std::string_view Parent;
  int StBase = 0;  // 0: the record has no such field
  int StTax = 0;
  int Ipi = 0;
  int Observation = 0;
};

constexpr std::array<TAnalyticLayout, 4> kAnalytics = {{
    {"C190", "C100", 8, 9, 11, 12},
    {"C590", "C500", 8, 9, 0, 11},
    {"D190", "D100", 0, 0, 0, 9},
    {"D590", "D500", 0, 0, 0, 11},
}};

// Where a document record keeps what a document row needs.
struct TDocumentLayout {
  std::string_view Name;
  int Series;
  int Number;
  int IssueDate;
  int MoveDate;
};

constexpr std::array<TDocumentLayout, 4> kDocuments = {{
    {"C100", 7, 8, 10, 11},
    {"C500", 7, 10, 11, 12},
    {"D100", 7, 9, 11, 12},
    {"D500", 7, 9, 10, 11},
}};

struct TItem {
  std::string Cst;
  int64_t Cfop = 0;
  int64_t Rate = 0;
  std::optional<int> Operation;
  std::optional<int64_t> StRate;
  std::optional<int64_t> IpiBase;
  std::optional<int64_t> IpiRate;
};

struct TAnalytic {
  std::string Cst;
  int Cfop = 0;
  std::optional<int64_t> Rate;
  std::optional<int64_t> Value, Base, Tax, StBase, StTax, Ipi;
  std::string Observation;
};

struct TAdjustment {
  std::optional<int64_t> Base, Rate, Tax;
};

struct TObservationGroup {
  std::string Code;
  int Observation = 0;
  std::vector<TAdjustment> Adjustments;
};

struct TOpenDocument {
  std::string_view Parent;
  TDocumentRow Row;
  bool Cancelled = false;
  std::vector<TItem> Items;
  std::vector<TAnalytic> Analytics;
  std::vector<TObservationGroup> Observations;
};

bool NonZero(const std::optional<int64_t>& value) {
  return value && *value != 0;
}

std::string SpeciesOfModel(std::string_view model) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kSpecies = {{
      {"01", "NF"},
      {"1B", "NFA"},
      {"02", "NFVC"},
      {"04", "NFP"},
      {"06", "NFEE"},
      {"07", "NFST"},
      {"08", "CTRC"},
      {"21", "NFSC"},
      {"22", "NFTS"},
      {"28", "NFGC"},
      {"29", "NFAG"},
      {"55", "NFE"},
      {"57", "CTE"},
      {"63", "BPE"},
      {"65", "NFCE"},
      {"66", "NF3E"},
      {"67", "CTEOS"},
  }};
  for (const auto& [code, species] : kSpecies) {
    if (code == model) return std::string(species);
  }
  return std::string(model);
}

class TEfdImport {
 public:
  TEfdImport(IConnection& connection, const std::filesystem::path& path, const std::string& name,
             const TImportOptions& options)
      : connection_(connection),
        reader_(path, name),
        name_(name),
        options_(options),
        writer_(connection),
        // The digest is read beside the import, off its path.
        digest_(std::async(std::launch::async, [path] { return FileDigest(path); })) {
    summary_.File = name;
    summary_.Kind = "EFD";
  }

  TImportSummary Run() {
    int64_t records = 0;
    while (reader_.Next()) {
      Take(reader_.Record());
      if (++records % kProgressEvery == 0 && options_.Progress) {
        options_.Progress(reader_.BytesRead(), reader_.Size());
      }
    }
    CloseDocument();
    if (!opened_) throw EImportError(fmt::format("{}: o arquivo não tem o registro 0000", name_));
    writer_.Flush();
    writer_.FillCfopDescriptions();
    Record(digest_.get());
    if (options_.Progress) options_.Progress(reader_.Size(), reader_.Size());
    return summary_;
  }

 private:
  void Take(const TEfdRecord& record) {
    const std::string_view name = record.Name();
    if (!opened_ && name != "0000") {
      record.FailRecord("o arquivo deve começar pelo registro 0000");
    }
    if (document_ && !InFamily(name)) CloseDocument();
    if (name == "0000") {
      Open(record);
    } else if (name == "0150") {
      Participant(record);
    } else if (name == "0400") {
      Operation(record);
    } else if (name == "0460") {
      Observation(record);
    } else if (name == "C100" || name == "C500" || name == "D100" || name == "D500") {
      StartDocument(record);
    } else if (name == "C170") {
      Item(RequireParent(record, "C100"), record);
    } else if (name == "C190" || name == "C590" || name == "D190" || name == "D590") {
      Analytic(record);
    } else if (name == "C195") {
      ObservationGroup(RequireParent(record, "C100"), record);
    } else if (name == "C197") {
      Adjustment(RequireParent(record, "C100"), record);
    }
  }

  // A record of the open document's family (C1xx for C100, ...) belongs to it.
  bool InFamily(std::string_view name) const {
    return name != document_->Parent && name.substr(0, 2) == document_->Parent.substr(0, 2);
  }

  TOpenDocument& RequireParent(const TEfdRecord& record, std::string_view parent) {
    if (!document_ || document_->Parent != parent) {
      record.FailRecord(fmt::format("registro filho sem o registro {} a que pertence", parent));
    }
    return *document_;
  }

  void Open(const TEfdRecord& record) {
    if (opened_) record.FailRecord("o arquivo tem um segundo registro 0000");
    opened_ = true;
    const std::optional<TCivilDay> first = record.Date(4);
    const std::optional<TCivilDay> last = record.Date(5);
    if (!first) record.Fail(4, "campo obrigatório vazio");
    if (!last) record.Fail(5, "campo obrigatório vazio");
    if (*last < *first) record.Fail(5, "o fim do período é anterior ao início");
    const std::string cnpj(record.Text(7));
    if (cnpj.size() != 14 || !record.Integer(7)) {
      record.Fail(7, fmt::format("CNPJ inválido \"{}\" (14 dígitos)", cnpj));
    }
    summary_.First = *first;
    summary_.Last = *last;
    summary_.Company = writer_.ResolveCompany(
        {.Cnpj = cnpj, .Name = std::string(record.Text(6)), .Requested = options_.Company});
    summary_.Establishment = std::stoi(cnpj.substr(8, 4));
    if (auto earlier = FindImport(connection_, "EFD", summary_.Company, summary_.Establishment,
                                  *first, *last)) {
      if (!options_.Replace) {
        throw EImportRefused(fmt::format(
            "{}: a filial {:04} da empresa {} no período de {} a {} já foi importada (de {}); "
            "use --replace para substituir a importação",
            name_, summary_.Establishment, summary_.Company, first->Text(), last->Text(),
            earlier->File));
      }
      RemoveImport(connection_, writer_, *earlier);
      summary_.Replaced = true;
    }
    writer_.PutEstablishment(summary_.Establishment, record.Text(6), record.Text(9), cnpj);
    cnpj_ = cnpj;
  }

  void Participant(const TEfdRecord& record) {
    const std::string_view code = record.RequiredText(2);
    std::string_view state;
    const std::optional<int64_t> country = record.Integer(4);
    if (country && *country != 1058) {
      state = "EX";
    } else {
      state = StateOfMunicipality(record.Text(8));
      if (state.empty() && !record.Text(8).empty()) {
        record.Fail(8, fmt::format("código de município \"{}\" de nenhum estado", record.Text(8)));
      }
    }
    writer_.PutParticipant(writer_.MapCode(TCodeKind::Participant, code), record.Text(3), state);
    ++summary_.Participants;
  }

  void Operation(const TEfdRecord& record) {
    const int code = writer_.MapCode(TCodeKind::Operation, record.RequiredText(2));
    writer_.PutOperation(code, record.Text(3));
    ++summary_.Operations;
  }

  void Observation(const TEfdRecord& record) {
    const int code = writer_.MapCode(TCodeKind::Observation, record.RequiredText(2));
    writer_.PutObservation(code, record.Text(3));
    ++summary_.Observations;
  }

  static const TDocumentLayout& DocumentLayoutOf(std::string_view name) {
    for (const TDocumentLayout& layout : kDocuments) {
      if (layout.Name == name) return layout;
    }
    return kDocuments.front();
  }

  void StartDocument(const TEfdRecord& record) {
    const TDocumentLayout& layout = DocumentLayoutOf(record.Name());
    TOpenDocument document;
    document.Parent = layout.Name;
    const std::string_view operation = record.RequiredText(2);
    if (operation != "0" && operation != "1") {
      record.Fail(2, fmt::format("indicador de operação \"{}\" (0 entrada, 1 saída)", operation));
    }
    TDocumentRow& row = document.Row;
    row.Movement = operation == "0" ? TMovement::Entrada : TMovement::Saida;
    row.Establishment = summary_.Establishment;
    const std::string_view situation = record.RequiredText(6);
    if (situation.size() != 2 || !record.Integer(6)) {
      record.Fail(6, fmt::format("situação do documento inválida \"{}\"", situation));
    }
    document.Cancelled = situation >= "02" && situation <= "05";
    row.Species = SpeciesOfModel(record.RequiredText(5));
    row.Series = std::string(record.Text(layout.Series));
    row.Number = record.Integer(layout.Number);
    const std::optional<TCivilDay> issued = record.Date(layout.IssueDate);
    const std::optional<TCivilDay> moved = record.Date(layout.MoveDate);
    const std::optional<TCivilDay> day =
        row.Movement == TMovement::Entrada ? (moved ? moved : issued) : (issued ? issued : moved);
    if (day) {
      row.Day = *day;
    } else if (document.Cancelled) {
      row.Day = summary_.First;
    } else {
      record.Fail(layout.IssueDate, "documento sem data (DT_DOC e a data de entrada/saída vazias)");
    }
    const std::string_view participant = record.Text(4);
    if (!participant.empty()) {
      row.Participant = writer_.KnownCode(TCodeKind::Participant, participant);
      if (!row.Participant) {
        record.Fail(4, fmt::format("participante \"{}\" sem registro 0150", participant));
      }
    }
    document_ = std::move(document);
  }

  int CheckedCfop(const TEfdRecord& record, int field, TMovement movement) const {
    const int64_t cfop = record.Integer(field).value_or(0);
    if (record.Text(field).empty()) record.Fail(field, "campo obrigatório vazio");
    const int64_t first = cfop / 1000;
    const bool entry = first >= 1 && first <= 3;
    const bool exit = first >= 5 && first <= 7;
    if (record.Text(field).size() != 4 || (!entry && !exit)) {
      record.Fail(field, fmt::format("CFOP inválido \"{}\"", record.Text(field)));
    }
    if (entry != (movement == TMovement::Entrada)) {
      record.Fail(
          field, fmt::format("CFOP {} de {} num documento de {}", cfop, entry ? "entrada" : "saída",
                             movement == TMovement::Entrada ? "entrada" : "saída"));
    }
    return static_cast<int>(cfop);
  }

  std::optional<int> OperationOf(const TEfdRecord& record, int field) {
    const std::string_view code = record.Text(field);
    if (code.empty()) return std::nullopt;
    const std::optional<int> operation = writer_.KnownCode(TCodeKind::Operation, code);
    if (!operation) record.Fail(field, fmt::format("natureza \"{}\" sem registro 0400", code));
    return operation;
  }

  void Item(TOpenDocument& document, const TEfdRecord& record) {
    TItem item;
    item.Cst = std::string(record.Text(10));
    item.Cfop = CheckedCfop(record, 11, document.Row.Movement);
    item.Operation = OperationOf(record, 12);
    record.Decimal(13, 2);
    item.Rate = record.Decimal(14, 2).value_or(0);
    record.Decimal(15, 2);
    item.StRate = record.Decimal(17, 2);
    item.IpiBase = record.Decimal(22, 2);
    item.IpiRate = record.Decimal(23, 2);
    document.Items.push_back(std::move(item));
  }

  void Analytic(const TEfdRecord& record) {
    const TAnalyticLayout* layout = nullptr;
    for (const TAnalyticLayout& candidate : kAnalytics) {
      if (candidate.Name == record.Name()) layout = &candidate;
    }
    TOpenDocument& document = RequireParent(record, layout->Parent);
    TAnalytic analytic;
    analytic.Cst = std::string(record.RequiredText(2));
    analytic.Cfop = CheckedCfop(record, 3, document.Row.Movement);
    analytic.Rate = record.Decimal(4, 2);
    analytic.Value = record.Decimal(5, 2);
    analytic.Base = record.Decimal(6, 2);
    analytic.Tax = record.Decimal(7, 2);
    if (layout->StBase != 0) analytic.StBase = record.Decimal(layout->StBase, 2);
    if (layout->StTax != 0) analytic.StTax = record.Decimal(layout->StTax, 2);
    if (layout->Ipi != 0) analytic.Ipi = record.Decimal(layout->Ipi, 2);
    analytic.Observation = std::string(record.Text(layout->Observation));
    if (document.Cancelled) {
      ++summary_.Ignored;
      return;
    }
    document.Analytics.push_back(std::move(analytic));
  }

  void ObservationGroup(TOpenDocument& document, const TEfdRecord& record) {
    const std::string_view code = record.RequiredText(2);
    const std::optional<int> observation = writer_.KnownCode(TCodeKind::Observation, code);
    if (!observation) record.Fail(2, fmt::format("observação \"{}\" sem registro 0460", code));
    document.Observations.push_back({std::string(code), *observation, {}});
  }

  void Adjustment(TOpenDocument& document, const TEfdRecord& record) {
    if (document.Observations.empty()) {
      record.FailRecord("registro filho sem o registro C195 a que pertence");
    }
    document.Observations.back().Adjustments.push_back(
        {record.Decimal(5, 2), record.Decimal(6, 2), record.Decimal(7, 2)});
  }

  // The items an analytic record sums: the same CST, CFOP and rate.
  static std::vector<const TItem*> ItemsOf(const TOpenDocument& document,
                                           const TAnalytic& analytic) {
    std::vector<const TItem*> items;
    for (const TItem& item : document.Items) {
      if (item.Cst == analytic.Cst && item.Cfop == analytic.Cfop &&
          item.Rate == analytic.Rate.value_or(0)) {
        items.push_back(&item);
      }
    }
    return items;
  }

  // The ICMS row, then the ICMS-ST and IPI rows where the record carries them.
  static std::vector<TTaxRow> TaxRowsOf(const TAnalytic& analytic,
                                        const std::vector<const TItem*>& items,
                                        std::optional<int> operation) {
    std::vector<TTaxRow> rows;
    rows.push_back(
        {analytic.Cfop, operation, 1, analytic.Rate, analytic.Value, analytic.Base, analytic.Tax});
    if (NonZero(analytic.StBase) || NonZero(analytic.StTax)) {
      std::optional<int64_t> rate;
      for (const TItem* item : items) {
        if (!rate) rate = item->StRate;
      }
      rows.push_back(
          {analytic.Cfop, operation, 3, rate, analytic.Value, analytic.StBase, analytic.StTax});
    }
    if (NonZero(analytic.Ipi)) {
      std::optional<int64_t> base, rate;
      for (const TItem* item : items) {
        if (item->IpiBase) base = base.value_or(0) + *item->IpiBase;
        if (!rate) rate = item->IpiRate;
      }
      rows.push_back({analytic.Cfop, operation, 2, rate, analytic.Value, base, analytic.Ipi});
    }
    return rows;
  }

  // The analytic record an adjustment belongs to: the one naming its observation, else the
  // only one at its rate, else the document's only one; -1 when none is certain.
  static int PlaceAdjustment(const TOpenDocument& document, const TObservationGroup& group,
                             const TAdjustment& adjustment) {
    const auto only = [&](auto&& matches) {
      int found = -1;
      for (size_t i = 0; i < document.Analytics.size(); ++i) {
        if (!matches(document.Analytics[i])) continue;
        if (found >= 0) return -2;
        found = static_cast<int>(i);
      }
      return found;
    };
    const int by_observation = only(
        [&](const TAnalytic& a) { return !a.Observation.empty() && a.Observation == group.Code; });
    if (by_observation >= 0) return by_observation;
    if (adjustment.Rate) {
      const int by_rate =
          only([&](const TAnalytic& a) { return a.Rate.value_or(0) == *adjustment.Rate; });
      if (by_rate >= 0) return by_rate;
    }
    return document.Analytics.size() == 1 ? 0 : -1;
  }

  void CloseDocument() {
    if (!document_) return;
    TOpenDocument document = std::move(*document_);
    document_.reset();
    const int64_t key = writer_.InsertDocument(document.Row);
    ++summary_.Documents;
    if (document.Cancelled) {
      ++summary_.Cancelled;
      return;
    }
    std::vector<std::optional<int>> operations;
    for (const TAnalytic& analytic : document.Analytics) {
      const std::vector<const TItem*> items = ItemsOf(document, analytic);
      std::optional<int> operation;
      for (const TItem* item : items) {
        if (!operation) operation = item->Operation;
      }
      if (!operation) operation = UnnamedOperation();
      operations.push_back(operation);
      for (const TTaxRow& row : TaxRowsOf(analytic, items, operation)) {
        writer_.InsertTaxRow(document.Row.Movement, key, row);
        ++summary_.TaxRows;
      }
    }
    int seq = 0;
    for (TObservationGroup& group : document.Observations) {
      if (group.Adjustments.empty()) group.Adjustments.emplace_back();
      for (const TAdjustment& adjustment : group.Adjustments) {
        const int line = PlaceAdjustment(document, group, adjustment);
        if (line < 0) {
          ++summary_.Unplaced;
          continue;
        }
        const TAnalytic& analytic = document.Analytics[static_cast<size_t>(line)];
        writer_.InsertComplementary(document.Row.Movement, key, document.Row,
                                    {.Seq = ++seq,
                                     .Operation = operations[static_cast<size_t>(line)],
                                     .Base = adjustment.Base,
                                     .LineRate = analytic.Rate,
                                     .Tax = adjustment.Tax,
                                     .Cfop = analytic.Cfop,
                                     .Rate = adjustment.Rate,
                                     .Observation = group.Observation});
        ++summary_.Complementary;
      }
    }
  }

  // The report prints a tax line under its operation: the lines whose items name none (bills,
  // NF-e exits without items) get one operation of their own, made when first needed.
  int UnnamedOperation() {
    if (!unnamed_operation_) {
      unnamed_operation_ = writer_.MapCode(TCodeKind::Operation, "");
      writer_.PutOperation(*unnamed_operation_, "Operação não informada no arquivo");
    }
    return *unnamed_operation_;
  }

  void Record(const std::string& digest) {
    TImportRecord record;
    record.Kind = "EFD";
    record.File = name_;
    record.Digest = digest;
    record.Company = summary_.Company;
    record.Establishment = summary_.Establishment;
    record.First = summary_.First;
    record.Last = summary_.Last;
    record.EntryFirst = writer_.FirstKey(TMovement::Entrada);
    record.EntryLast = writer_.LastKey(TMovement::Entrada);
    record.ExitFirst = writer_.FirstKey(TMovement::Saida);
    record.ExitLast = writer_.LastKey(TMovement::Saida);
    record.Documents = summary_.Documents;
    record.TaxRows = summary_.TaxRows;
    record.Participants = summary_.Participants;
    record.Complementary = summary_.Complementary;
    RecordImport(connection_, record);
  }

  IConnection& connection_;
  TEfdReader reader_;
  std::string name_;
  const TImportOptions& options_;
  TBookWriter writer_;
  TImportSummary summary_;
  bool opened_ = false;
  std::string cnpj_;
  std::optional<TOpenDocument> document_;
  std::optional<int> unnamed_operation_;
  std::future<std::string> digest_;
};

}  // namespace

TImportSummary ImportEfd(IConnection& connection, const std::filesystem::path& path,
                         const std::string& name, const TImportOptions& options) {
  TTransaction transaction(connection);
  bool new_book = false;
  TBookWriter::PrepareDatabase(connection, new_book);
  TImportSummary summary = TEfdImport(connection, path, name, options).Run();
  TBookWriter::FinishDatabase(connection, new_book);
  transaction.Commit();
  return summary;
}

}  // namespace nrw::book
