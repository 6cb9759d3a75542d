// The provider's loading of rows a book should not hold but may: documents and tax rows (and one
// row of an establishment, CFOP, operation or person) whose every column is, by the input's
// choice, NULL, an integer of any size, a double of any value (infinities, 1e308, subnormals),
// any text (numbers with a comma, "1e400", malformed dates, invalid UTF-8) or a blob. The
// book is a SQLite database in memory, made once; each input replaces its rows. The provider
// either refuses with an Exception that says something, or fills its tables, and then the
// totals are the sums of its tax rows.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "nrw/data/dataset.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"
#include "provider/fis_dp_listar_lcto_fis_total.h"

namespace nrw::fuzz {
namespace {

constexpr int kMaxDocuments = 3;
constexpr int kMaxTaxRows = 3;

// The part of the book no input changes: company 1 with establishment 1, a few CFOPs and
// operations.
IConnection& Book() {
  static const std::unique_ptr<IConnection> book = [] {
    auto connection = OpenConnection(":memory:", false);
    CreateSchema(*connection);
    connection->ExecuteScript(R"sql(
insert into EMPRESA values (1, 'Empresa', '11.222.333/0001-81');
insert into ESTAB values (1, 1, 'Matriz', 'Empresa - SP', 'SP', '11.222.333/0001-81');
insert into PESSOA values (1, 1, 'Cliente', 'SP');
insert into CFOP values (1102, 'Compra', 'Compra');
insert into CFOP values (5102, 'Venda', 'Venda');
insert into CFOP values (5102001, 'Venda - desdobramento', 'Venda');
insert into OPERACAOFIS values (1, 1, 'Venda');
insert into OPERACAOFIS values (1, 2, 'Compra');
)sql");
    return connection;
  }();
  return *book;
}

// One value of a column, as the input chooses its kind. `usual` is what a sound book holds.
struct Value {
  Variant value;
  bool blob = false;
};

Value ValueFrom(FuzzInput& input, const Variant& usual) {
  switch (input.Pick(8)) {
    case 0:
      return {Variant()};
    case 1:
      return {Variant(input.Raw<int64_t>())};
    case 2:
      return {Variant(static_cast<int64_t>(static_cast<int8_t>(input.Byte())))};
    case 3:
      return {Variant(input.Raw<double>())};
    case 4:
      return {Variant(std::string(input.Take(input.Byte() % 24)))};
    case 5:
      return {Variant(std::string(input.Take(input.Byte() % 24))), true};
    default:
      return {usual};
  }
}

// Inserts one row whose columns the input chooses, `usual` giving each column's sound value.
// A row the schema's constraints refuse (a NULL key, a repeated key) is left out.
void InsertRow(IConnection& book, FuzzInput& input, const std::string& table,
               const std::vector<Variant>& usual, size_t fixed_columns) {
  std::string sql = "insert into " + table + " values (";
  TVariantArray values;
  for (size_t i = 0; i < usual.size(); ++i) {
    const Value v = i < fixed_columns ? Value{usual[i]} : ValueFrom(input, usual[i]);
    const std::string placeholder = book.Placeholder(static_cast<int>(i) + 1);
    if (i != 0) sql += ", ";
    sql += v.blob ? "cast(" + placeholder + " as blob)" : placeholder;
    values.push_back(v.value);
  }
  sql += ")";
  try {
    book.Execute(sql, values);
  } catch (const EDatabaseError&) {
  }
}

void FillMovement(IConnection& book, FuzzInput& input, const std::string& suffix) {
  const unsigned documents = input.Pick(kMaxDocuments + 1);
  for (unsigned d = 0; d < documents; ++d) {
    const auto key = static_cast<int64_t>(10 + d);
    InsertRow(book, input, "LCTOFIS" + suffix,
              {int64_t{1}, int64_t{1}, key, "2026-01-15", int64_t{501}, "NFE", "1", int64_t{1}}, 1);
    const unsigned rows = input.Pick(kMaxTaxRows + 1);
    for (unsigned r = 0; r < rows; ++r) {
      InsertRow(book, input, "LCTOFIS" + suffix + "IMPOSTO",
                {int64_t{1}, key, int64_t{5102}, int64_t{1}, int64_t{1}, 18.0, 100.0, 100.0, 18.0},
                1);
    }
  }
}

void FillOtherTable(IConnection& book, FuzzInput& input) {
  switch (input.Pick(5)) {
    case 0:
      InsertRow(book, input, "ESTAB", {int64_t{1}, int64_t{2}, "Filial", "Empresa - RJ", "RJ", ""},
                1);
      break;
    case 1:
      InsertRow(book, input, "CFOP", {int64_t{6102}, "Venda", "Venda"}, 0);
      break;
    case 2:
      InsertRow(book, input, "OPERACAOFIS", {int64_t{1}, int64_t{3}, "Outra"}, 1);
      break;
    case 3:
      InsertRow(book, input, "PESSOA", {int64_t{1}, int64_t{2}, "Fornecedor", "MG"}, 1);
      break;
    default:
      break;
  }
}

// What the input's rows leave behind goes before the next input.
void ClearInputRows(IConnection& book) {
  book.ExecuteScript(R"sql(
delete from LCTOFISENT; delete from LCTOFISENTIMPOSTO;
delete from LCTOFISSAI; delete from LCTOFISSAIIMPOSTO;
delete from ESTAB where CODIGOESTAB <> 1; delete from CFOP where CODIGOCFOP = 6102;
delete from OPERACAOFIS where CODIGOOPERACAOFIS = 3; delete from PESSOA where CODIGOPESSOA = 2;
)sql");
}

double Sum(TDataSet& table, std::string_view column) {
  double sum = 0;
  TField& field = table.FieldByName(column);
  for (table.First(); !table.Eof(); table.Next()) sum += field.AsFloat();
  return sum;
}

void CheckTotals(TnFisDPListarLctoFisTotal& provider) {
  for (const std::string_view column : {"VALORCONTABIL", "BASEIMPOSTO", "VALORIMPOSTO"}) {
    const double totals = Sum(provider.Total(), column);
    const double rows = Sum(*provider.Imposto(), column);
    if (!std::isfinite(totals) || !std::isfinite(rows)) continue;
    FuzzCheck(std::fabs(totals - rows) <= 1e-9 * std::max(1.0, std::fabs(rows)),
              "the totals are not the sums of the tax rows: " + std::string(column));
  }
}

}  // namespace
}  // namespace nrw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nrw;
  using namespace nrw::fuzz;
  FuzzInput input(data, size);
  IConnection& book = Book();
  ClearInputRows(book);
  const bool por_estado = input.Flag();
  FillMovement(book, input, "ENT");
  FillMovement(book, input, "SAI");
  FillOtherTable(book, input);

  const TDefaultConnectionScope scope(book);
  TnFisDPListarLctoFisTotal provider;
  provider.Param("pCodigoEmpresa").SetAsString("1");
  provider.Param("pTipoTotal").SetAsString(por_estado ? "9" : "4");
  try {
    provider.Processar();
  } catch (const Exception& error) {
    FuzzCheck(*error.what() != '\0', "a refusal without a message");
    return 0;
  }
  CheckTotals(provider);
  return 0;
}
