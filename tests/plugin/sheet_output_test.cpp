// The report to .xlsx and .csv beside its text output, read back by an independent reader: the
// same lines with the same amounts, totals that are the sums of their detail rows, one sheet
// per company, the header frozen and the rows nested by their break headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "demo/demo_database.h"
#include "report_harness.h"
#include "rtl/utf8.h"
#include "support/scratch_dir.h"
#include "support/sheet_readback.h"
#include "support/test_files.h"

namespace nrw::plugin {
namespace {

using json = nlohmann::json;
using nrw::test_support::ImportCsvInLibreOffice;
using nrw::test_support::ReadFile;
using nrw::test_support::ReadSheetBack;
using nrw::test_support::SplitLines;

// Cents of an amount as printed ("1.234,56"); nullopt for anything else.
std::optional<int64_t> PrintedCents(const std::string& text) {
  std::string digits;
  bool negative = false;
  for (const char c : text) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') digits += c;
  }
  if (text.size() < 4 || text.find(',') != text.size() - 3) return std::nullopt;
  const int64_t cents = std::stoll(digits);
  return negative ? -cents : cents;
}

int64_t Cents(double value) {
  return std::llround(value * 100);
}

// The text output's lines that are rows: each page's lines between its header and its footer,
// the blank separators left out.
std::vector<std::u32string> BodyLines(const std::string& text) {
  constexpr size_t kHeaderLines = 8;
  constexpr size_t kFooterLines = 2;
  std::vector<std::u32string> body;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find('\f', from);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> lines = SplitLines(text.substr(from, end - from));
    for (size_t i = kHeaderLines; i + kFooterLines < lines.size(); ++i) {
      // A page that goes on under a movement repeats its heading: no row of the sheets.
      if (lines[i].empty() || lines[i].ends_with(" (continuação)")) continue;
      body.push_back(unicode::DecodeUtf8(lines[i]));
    }
    from = end + 1;
  }
  return body;
}

// Where the text output prints an amount column: its characters, as the text renderer places
// right-aligned texts (6 points a character).
struct AmountColumn {
  std::string Caption;
  size_t First;
  size_t End;
};

std::vector<AmountColumn> AmountColumns() {
  const report::TReportTemplate modelo = report::LoadReportTemplate(CaminhoModelo());
  std::vector<AmountColumn> columns;
  for (const report::SheetColumn& column : modelo.Sheet->Columns) {
    if (column.Type != report::CellType::Number) continue;
    for (const report::TemplateObject& object : modelo.FindSection(1)->Objects) {
      if (object.Name != column.Caption) continue;
      columns.push_back({object.Caption, static_cast<size_t>(std::lround(object.Left / 6)),
                         static_cast<size_t>(std::lround((object.Left + object.Width) / 6))});
    }
  }
  return columns;
}

std::string Slice(const std::u32string& line, size_t first, size_t end) {
  std::string out;
  for (size_t i = first; i < std::min(end, line.size()); ++i) {
    if (line[i] != U' ') unicode::AppendUtf8(out, line[i]);
  }
  return out;
}

const json* CellAt(const json& row, size_t column) {
  for (const json& cell : row["cells"]) {
    if (cell["column"].get<size_t>() == column) return &cell;
  }
  return nullptr;
}

std::string TextAt(const json& row, size_t column) {
  const json* cell = CellAt(row, column);
  return cell != nullptr && (*cell)["kind"] == "text" ? (*cell)["value"].get<std::string>() : "";
}

struct Layout {
  const char* name;
  std::map<std::string, std::string> dialogo;
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name;
}

// The demo generator's book of three companies, printed by each case to text, xlsx and csv.
class SheetOutputRun : public ::testing::TestWithParam<Layout> {
 protected:
  static void SetUpTestSuite() {
    base_ =
        new BaseFiscal([](IConnection& c) { demo::GerarBancoDemo(c, {.Rows = 3000, .Seed = 5}); });
    base_->Fechar();
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  void SetUp() override {
    auto dialogo = GetParam().dialogo;
    dialogo["pDataInicial"] = "01/01/2026";
    dialogo["pDataFinal"] = "31/03/2026";
    ExecutarRelatorio(*base_, {.dialogo = dialogo,
                               .empresas = {1, 2, 3},
                               .saidas = {pasta_ / "r.txt", pasta_ / "r.xlsx", pasta_ / "r.csv"}});
    book_ = ReadSheetBack(pasta_ / "r.xlsx");
    csv_ = ReadSheetBack(pasta_ / "r.csv");
    text_ = ReadFile(pasta_ / "r.txt");
    // The rows of the header, what the report selected, apart from the captions and lines.
    for (json& sheet : book_["sheets"]) SplitSelection(sheet["rows"], sheet["selection"]);
    SplitSelection(csv_["rows"], csv_["selection"]);
  }

  static void SplitSelection(json& rows, json& selection) {
    selection = json::array();
    while (!rows.empty() && selection.size() < kSelectionRows) {
      selection.push_back(rows[0]);
      rows.erase(0);
    }
  }

  // Período, Estabelecimentos, and the tax with the CFOPs.
  static constexpr size_t kSelectionRows = 3;

  static BaseFiscal* base_;
  nrw::test_support::ScratchDir pasta_;
  json book_;
  json csv_;
  std::string text_;
};

BaseFiscal* SheetOutputRun::base_ = nullptr;

// The layouts whose every total closes a break header: not the state and rate lines, whose
// "*** Total" stands under its last state.
class SheetTotals : public SheetOutputRun {};

TEST_P(SheetOutputRun, EveryAmountIsTheNumberTheTextOutputPrintsOnTheSameLine) {
  const std::vector<std::u32string> lines = BodyLines(text_);
  const std::vector<AmountColumn> amounts = AmountColumns();
  size_t line = 0;
  size_t numbers = 0;
  for (const json& sheet : book_["sheets"]) {
    const json& rows = sheet["rows"];
    std::map<size_t, AmountColumn> by_column;
    for (const AmountColumn& amount : amounts) {
      for (size_t c = 0; c < rows[0]["cells"].size(); ++c) {
        if (rows[0]["cells"][c]["value"] == amount.Caption) by_column.emplace(c, amount);
      }
    }
    ASSERT_FALSE(by_column.empty()) << sheet["name"];
    for (size_t r = 1; r < rows.size(); ++r, ++line) {
      ASSERT_LT(line, lines.size()) << "more rows than printed lines";
      const std::string printed_line = Slice(lines[line], 0, lines[line].size());
      const std::string description = TextAt(rows[r], 0);
      std::string squeezed;  // the description without blanks, as Slice gives the line
      for (const char c : description) {
        if (c != ' ') squeezed += c;
      }
      EXPECT_EQ(printed_line.find(squeezed.substr(0, 20)), 0u)
          << "row " << r << " of " << sheet["name"] << ": " << description;
      for (const auto& [column, amount] : by_column) {
        const std::string printed = Slice(lines[line], amount.First, amount.End);
        const json* cell = CellAt(rows[r], column);
        if (!PrintedCents(printed)) {  // nothing there, or a long break line running over
          EXPECT_EQ(cell, nullptr) << "row " << r << " of " << sheet["name"];
          continue;
        }
        ASSERT_NE(cell, nullptr) << "row " << r << " lacks " << printed;
        ASSERT_EQ((*cell)["kind"], "number") << cell->dump();
        EXPECT_EQ((*cell)["format"], "#,##0.00");
        EXPECT_EQ(Cents((*cell)["value"].get<double>()), PrintedCents(printed))
            << "row " << r << " of " << sheet["name"] << ", " << amount.Caption;
        ++numbers;
      }
    }
  }
  EXPECT_EQ(line, lines.size()) << "printed lines without a row";
  EXPECT_GT(numbers, 100u);
}

// A total that closes a break header is the sum of the rows with amounts one level under the
// header (a CFOP's total, of its establishments' totals or lines; an establishment's, of its
// documents), and of every detail row under it.
TEST_P(SheetTotals, ATotalIsTheSumOfTheRowsItCloses) {
  struct Open {
    int Level;
    std::string Heading;
    std::map<size_t, int64_t> Children;
    std::map<size_t, int64_t> Details;
  };
  const auto add = [](std::map<size_t, int64_t>& sums, const json& row) {
    for (const json& cell : row["cells"]) {
      if (cell["kind"] == "number") sums[cell["column"]] += Cents(cell["value"]);
    }
  };
  size_t cfops = 0;
  size_t details = 0;
  for (const json& sheet : book_["sheets"]) {
    std::vector<Open> open;
    const json& rows = sheet["rows"];
    for (size_t r = 1; r < rows.size(); ++r) {
      const json& row = rows[r];
      const int level = row["level"];
      const std::string text = TextAt(row, 0);
      bool amounts = false;
      for (const json& cell : row["cells"]) amounts |= cell["kind"] == "number";
      if (!amounts) {
        if (text.empty() || !(*CellAt(row, 0))["bold"]) continue;  // a note
        while (!open.empty() && open.back().Level >= level) open.pop_back();
        open.push_back({level, text, {}, {}});
        continue;
      }
      if (text.rfind("*** ", 0) == 0) continue;  // a group total, beside the CFOP's rows
      while (!open.empty() && open.back().Level > level) open.pop_back();
      if (!open.empty() && open.back().Level == level) {  // it closes this header
        const Open closed = open.back();
        open.pop_back();
        for (const json& cell : row["cells"]) {  // its amounts
          if (cell["kind"] != "number") continue;
          const auto column = cell["column"].get<size_t>();
          EXPECT_EQ(Cents(cell["value"]), closed.Children.at(column))
              << text << " closing " << closed.Heading;
          if (!closed.Details.empty()) {
            EXPECT_EQ(Cents(cell["value"]), closed.Details.at(column))
                << text << " closing " << closed.Heading;
          }
        }
        if (closed.Heading.rfind("Natureza:", 0) == 0) {
          EXPECT_EQ(text, "Total " + closed.Heading);
          ++cfops;
        }
      }
      if (open.empty()) {  // the period's total closes the movement
        EXPECT_EQ(level, 0) << "row " << r << " of " << sheet["name"] << " under no header";
        continue;
      }
      EXPECT_EQ(open.back().Level, level - 1) << "row " << r << " of " << sheet["name"];
      add(open.back().Children, row);
      if (text.empty()) {
        ++details;
        for (Open& o : open) add(o.Details, row);
      }
    }
  }
  EXPECT_GT(cfops, 10u);
  EXPECT_EQ(details > 0, GetParam().dialogo.at("pModelo") == "1");
}

TEST_P(SheetOutputRun, OneSheetPerCompanyWithAFrozenFilteredHeaderAndRowsNestedByTheirBreaks) {
  const json& sheets = book_["sheets"];
  ASSERT_EQ(sheets.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const json& sheet = sheets[i];
    EXPECT_EQ(sheet["name"], std::to_string(i + 1) + " - Empresa " + std::to_string(i + 1));
    EXPECT_EQ(sheet["freeze"], "A5");
    EXPECT_EQ(sheet["summary_below"], false);
    const json& selection = sheet["selection"];
    ASSERT_EQ(selection.size(), kSelectionRows);
    EXPECT_EQ(TextAt(selection[0], 0), "Período: 01/01/2026 a 31/03/2026");
    EXPECT_EQ(TextAt(selection[1], 0), "Estabelecimentos: todos");
    EXPECT_EQ(TextAt(selection[2], 0), "Imposto: ICMS · CFOPs: todos");
    const json& header = sheet["rows"][0];
    const std::string last_column(1, static_cast<char>('A' + header["cells"].size() - 1));
    EXPECT_EQ(sheet["filter"],
              "A4:" + last_column + std::to_string(sheet["rows"].size() + kSelectionRows));
    for (const json& cell : header["cells"]) EXPECT_TRUE(cell["bold"]) << cell.dump();
    const std::string first = header["cells"][0]["value"];
    EXPECT_EQ(first, GetParam().dialogo.count("pQuebra") != 0 ? "Natureza" : "Descrição");
    EXPECT_EQ(header["cells"].back()["value"], "Valor Imposto");
    EXPECT_EQ(header["cells"].size(), GetParam().dialogo.at("pModelo") == "1" ? 12u : 4u);

    // The movement opens the sheet at level 0; each header's rows are deeper than it, up to
    // the total that closes it, at its own level, bold and indented like it.
    const json& rows = sheet["rows"];
    EXPECT_EQ(TextAt(rows[1], 0), "- Entradas");
    EXPECT_EQ(rows[1]["level"], 0);
    for (size_t r = 2; r < rows.size(); ++r) {
      const std::string text = TextAt(rows[r], 0);
      if (text.rfind("Total ", 0) == 0) {
        EXPECT_TRUE((*CellAt(rows[r], 0))["bold"]) << text;
        EXPECT_EQ((*CellAt(rows[r], 0))["indent"], rows[r]["level"]) << text;
      }
      if (text.rfind("Natureza:", 0) == 0) {
        EXPECT_GT(rows[r + 1]["level"].get<int>(), rows[r]["level"].get<int>()) << text;
        size_t close = r + 1;
        while (close < rows.size() && TextAt(rows[close], 0) != "Total " + text) {
          // A group total ("*** Totais no Estado") stands beside the CFOP's header.
          const bool group = TextAt(rows[close], 0).rfind("*** ", 0) == 0;
          EXPECT_EQ(rows[close]["level"].get<int>() - rows[r]["level"].get<int>() > 0, !group)
              << TextAt(rows[close], 0) << " under " << text;
          ++close;
        }
        ASSERT_LT(close, rows.size()) << "no total for " << text;
        EXPECT_EQ(rows[close]["level"], rows[r]["level"]) << text;
      }
    }
    EXPECT_EQ(TextAt(rows.back(), 0).rfind("Total de Saídas do Período", 0), 0u);
    EXPECT_EQ(rows.back()["level"], 0);
  }
}

TEST_P(SheetOutputRun, TheCsvHoldsTheSameRowsAfterTheCompany) {
  EXPECT_TRUE(csv_["bom"]);
  EXPECT_TRUE(csv_["crlf"]);
  const auto selection = csv_["selection"].get<std::vector<std::vector<std::string>>>();
  ASSERT_EQ(selection.size(), kSelectionRows);
  for (size_t i = 0; i < kSelectionRows; ++i) {
    EXPECT_EQ(selection[i].front(), TextAt(book_["sheets"][0]["selection"][i], 0));
  }
  const auto lines = csv_["rows"].get<std::vector<std::vector<std::string>>>();
  size_t at = 0;
  for (const json& sheet : book_["sheets"]) {
    const json& rows = sheet["rows"];
    const size_t columns = rows[0]["cells"].size();
    if (at == 0) {
      ASSERT_FALSE(lines.empty());
      ASSERT_EQ(lines[0].size(), columns + 1);
      EXPECT_EQ(lines[0][0], "Empresa");
      for (size_t c = 0; c < columns; ++c) EXPECT_EQ(lines[0][c + 1], rows[0]["cells"][c]["value"]);
      at = 1;
    }
    for (size_t r = 1; r < rows.size(); ++r, ++at) {
      ASSERT_LT(at, lines.size());
      const std::vector<std::string>& line = lines[at];
      ASSERT_EQ(line.size(), columns + 1) << "line " << at;
      EXPECT_EQ(line[0], sheet["name"]) << "line " << at;
      for (size_t c = 0; c < columns; ++c) {
        const json* cell = CellAt(rows[r], c);
        const std::string& field = line[c + 1];
        if (cell == nullptr) {
          EXPECT_EQ(field, "") << "line " << at << " column " << c;
        } else if ((*cell)["kind"] == "number") {
          std::string decimal = field;
          std::replace(decimal.begin(), decimal.end(), ',', '.');
          EXPECT_EQ(std::stod(decimal), (*cell)["value"].get<double>()) << field;
          EXPECT_EQ(field.find('.'), std::string::npos) << field;
        } else {
          std::string value = (*cell)["value"];
          if (value.find_first_of("=+-@") == 0) value = "'" + value;
          EXPECT_EQ(field, value) << "line " << at << " column " << c;
        }
      }
    }
  }
  EXPECT_EQ(at, lines.size());
}

// The CSV through a real spreadsheet's import, as docs/spreadsheets.md tells a pt-BR user to
// open it: every cell is what the xlsx holds, codes that read as numbers in pt-BR ("1.101",
// "5.102.001", a series "001") text as printed, amounts, keys and dates numbers and dates.
TEST(SheetCsvImport, LibreOfficeKeepsTheCodesAsTextAndReadsTheAmountsAndDates) {
  BaseFiscal base;
  base.Cfop(1101, "Compra para industrialização").Cfop(5102001, "Venda a varejo");
  base.Documento(Mov::Entrada, {.chave = 1, .data = "2026-01-31", .serie = "001"})
      .Imposto(Mov::Entrada, {.chave = 1,
                              .cfop = 1101,
                              .contabil = 1234567.89,
                              .base = 1234567.89,
                              .imposto = 222222.22});
  base.Documento(Mov::Saida, {.chave = 2, .data = "2026-01-05", .numero = 7, .serie = "1"})
      .Imposto(Mov::Saida,
               {.chave = 2, .cfop = 5102001, .contabil = 0.5, .base = 0.5, .imposto = 0.09});
  base.Fechar();
  const nrw::test_support::ScratchDir pasta;
  ExecutarRelatorio(
      base,
      {.dialogo = {{"pDataInicial", "01/01/2026"}, {"pDataFinal", "31/01/2026"}, {"pModelo", "1"}},
       .saidas = {pasta / "r.xlsx", pasta / "r.csv"}});
  const json book = ReadSheetBack(pasta / "r.xlsx");
  const json imported = ImportCsvInLibreOffice(pasta / "r.csv");
  ASSERT_EQ(book["sheets"].size(), 1u);
  ASSERT_EQ(imported["sheets"].size(), 1u);
  const json& rows = book["sheets"][0]["rows"];
  const json& lines = imported["sheets"][0]["rows"];
  // The CSV's lines are the sheet's rows, the company's column first.
  ASSERT_EQ(lines.size(), rows.size());
  // The captions' row, below the lines of what the report selected (one text each, in the CSV
  // too, where every later line starts with the company).
  size_t head = 0;
  while (head < rows.size() && rows[head]["cells"].size() < 2) ++head;
  ASSERT_LT(head, rows.size());
  const json& captions = rows[head]["cells"];
  std::map<std::string, int> codes;  // text cells of the CFOP and series columns
  std::vector<double> amounts;       // number cells of the accounting value's column
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t shift = r < head ? 0 : 1;
    ASSERT_EQ(lines[r]["cells"].size(), rows[r]["cells"].size() + shift) << "row " << r;
    if (shift == 1) {
      EXPECT_EQ(TextAt(lines[r], 0), r == head ? "Empresa" : book["sheets"][0]["name"]) << r;
    }
    for (const json& cell : rows[r]["cells"]) {
      const size_t column = cell["column"].get<size_t>();
      const json* got = CellAt(lines[r], column + shift);
      ASSERT_NE(got, nullptr) << "row " << r << " " << cell.dump();
      EXPECT_EQ((*got)["kind"], cell["kind"]) << "row " << r << " " << cell.dump();
      json expected = cell["value"];
      if (cell["kind"] == "text" && expected.get<std::string>().find_first_of("=+-@") == 0) {
        expected = "'" + expected.get<std::string>();
      }
      EXPECT_EQ((*got)["value"], expected) << "row " << r << " " << cell.dump();
      if (r > head && column < captions.size() && cell["kind"] == "text" &&
          (captions[column]["value"] == "CFOP" || captions[column]["value"] == "Série")) {
        ++codes[cell["value"].get<std::string>()];
      }
      if (r > head && column < captions.size() && (*got)["kind"] == "number" &&
          captions[column]["value"] == "Valor Contábil") {
        amounts.push_back((*got)["value"].get<double>());
      }
    }
  }
  EXPECT_EQ(codes,
            (std::map<std::string, int>{{"001", 1}, {"1", 1}, {"1.101", 1}, {"5.102.001", 1}}));
  EXPECT_THAT(amounts, ::testing::IsSupersetOf({1234567.89, 0.5}));
}

const Layout kDetalhado{"Detalhado", {{"pModelo", "1"}}};
const Layout kResumido{"Resumido", {{"pModelo", "2"}}};
const Layout kPorFilialEstado{"ResumidoPorFilialEstado",
                              {{"pModelo", "2"},
                               {"pQuebra", "2"},
                               {"pDetalharNoEstado", "1"},
                               {"pQuebraInicialPorOperacao", "1"}}};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Layouts, SheetTotals, ::testing::Values(kDetalhado, kResumido),
                         LayoutName);
INSTANTIATE_TEST_SUITE_P(Layouts, SheetOutputRun,
                         ::testing::Values(kDetalhado, kResumido, kPorFilialEstado), LayoutName);

}  // namespace
}  // namespace nrw::plugin
