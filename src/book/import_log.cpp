#include "book/import_log.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>

#include "nrw/book/book_writer.h"
#include "nrw/data/connection.h"

namespace nrw::book {
namespace {

constexpr std::string_view kColumns =
    "IDIMPORTACAO, TIPOARQUIVO, ARQUIVO, HASHARQUIVO, CODIGOEMPRESA, CODIGOESTAB, DATAINICIAL, "
    "DATAFINAL, CHAVEENTINICIAL, CHAVEENTFINAL, CHAVESAIINICIAL, CHAVESAIFINAL, DOCUMENTOS, "
    "LINHASIMPOSTO, PARTICIPANTES, COMPLEMENTARES, DATAIMPORTACAO";

std::optional<int64_t> OptionalColumn(const IStatement& statement, int column) {
  if (statement.ValueClass(column) == TValueClass::vcNull) return std::nullopt;
  return statement.ColumnInt64(column);
}

void BindOptional(IStatement& statement, int position, const std::optional<int64_t>& value) {
  if (value) {
    statement.BindInt64(position, *value);
  } else {
    statement.BindNull(position);
  }
}

std::string NowText() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", now);
}

}  // namespace

std::optional<TImportRecord> FindImport(IConnection& connection, std::string_view kind, int company,
                                        int establishment, const TCivilDay& first,
                                        const TCivilDay& last) {
  auto statement = connection.Prepare(fmt::format(
      "select IDIMPORTACAO, ARQUIVO, HASHARQUIVO, CHAVEENTINICIAL, CHAVEENTFINAL, "
      "CHAVESAIINICIAL, CHAVESAIFINAL from IMPORTACAO where TIPOARQUIVO = {} and CODIGOEMPRESA "
      "= {} and CODIGOESTAB = {} and DATAINICIAL = {} and DATAFINAL = {}",
      connection.Placeholder(1), connection.Placeholder(2), connection.Placeholder(3),
      connection.Placeholder(4), connection.Placeholder(5)));
  statement->BindText(0, kind);
  statement->BindInt64(1, company);
  statement->BindInt64(2, establishment);
  statement->BindText(3, first.Iso());
  statement->BindText(4, last.Iso());
  if (!statement->Step()) return std::nullopt;
  TImportRecord record;
  record.Id = statement->ColumnInt64(0);
  record.Kind = std::string(kind);
  record.File = std::string(statement->ColumnText(1));
  record.Digest = std::string(statement->ColumnText(2));
  record.Company = company;
  record.Establishment = establishment;
  record.First = first;
  record.Last = last;
  record.EntryFirst = OptionalColumn(*statement, 3);
  record.EntryLast = OptionalColumn(*statement, 4);
  record.ExitFirst = OptionalColumn(*statement, 5);
  record.ExitLast = OptionalColumn(*statement, 6);
  while (statement->Step()) {  // read to its end, for a server connection
  }
  return record;
}

void RemoveImport(IConnection& connection, TBookWriter& writer, const TImportRecord& record) {
  if (record.EntryFirst && record.EntryLast) {
    writer.DeleteDocuments(TMovement::Entrada, *record.EntryFirst, *record.EntryLast);
  }
  if (record.ExitFirst && record.ExitLast) {
    writer.DeleteDocuments(TMovement::Saida, *record.ExitFirst, *record.ExitLast);
  }
  auto statement = connection.Prepare(
      fmt::format("delete from IMPORTACAO where IDIMPORTACAO = {}", connection.Placeholder(1)));
  statement->BindInt64(0, record.Id);
  statement->Execute();
}

int64_t RecordImport(IConnection& connection, const TImportRecord& record) {
  auto largest = connection.Prepare("select max(IDIMPORTACAO) from IMPORTACAO");
  int64_t id = 1;
  if (largest->Step() && largest->ValueClass(0) != TValueClass::vcNull) {
    id = largest->ColumnInt64(0) + 1;
  }
  while (largest->Step()) {
  }
  std::string placeholders;
  for (int i = 1; i <= 17; ++i) {
    placeholders += (i > 1 ? ", " : "") + connection.Placeholder(i);
  }
  auto statement = connection.Prepare(
      fmt::format("insert into IMPORTACAO ({}) values ({})", kColumns, placeholders));
  statement->BindInt64(0, id);
  statement->BindText(1, record.Kind);
  statement->BindText(2, record.File);
  statement->BindText(3, record.Digest);
  statement->BindInt64(4, record.Company);
  statement->BindInt64(5, record.Establishment);
  statement->BindText(6, record.First.Iso());
  statement->BindText(7, record.Last.Iso());
  BindOptional(*statement, 8, record.EntryFirst);
  BindOptional(*statement, 9, record.EntryLast);
  BindOptional(*statement, 10, record.ExitFirst);
  BindOptional(*statement, 11, record.ExitLast);
  statement->BindInt64(12, record.Documents);
  statement->BindInt64(13, record.TaxRows);
  statement->BindInt64(14, record.Participants);
  statement->BindInt64(15, record.Complementary);
  statement->BindText(16, NowText());
  statement->Execute();
  return id;
}

}  // namespace nrw::book
