// The spreadsheet outputs of the engine on a small template: the values read from printed
// texts, one sheet per company with Excel's naming rules, rows nested by the break headers,
// the CSV dialect, and the files read back by an independent reader.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "nrw/report/cabecalho_relatorio.h"
#include "nrw/rtl/exceptions.h"
#include "report/sheet_lines.h"
#include "report/xlsx_renderer.h"
#include "report_fixture.h"
#include "support/sheet_readback.h"

namespace nrw::report::test_support {
namespace {

using json = nlohmann::json;
using nrw::test_support::ReadSheetBack;

struct NumberCase {
  const char* text;
  CellType type;
  bool reads;
  double value;  // Integer, Number
};

TEST(SheetValues, PrintedTextsReadAsTheirColumnsType) {
  const std::vector<NumberCase> cases = {
      {"1.234,56", CellType::Number, true, 1234.56},
      {"123.456.789.012,34", CellType::Number, true, 123456789012.34},
      {"-0,50", CellType::Number, true, -0.5},
      {"-0,00", CellType::Number, true, 0},
      {"18,00", CellType::Number, true, 18},
      {"1234,5", CellType::Number, true, 1234.5},
      {"0", CellType::Number, true, 0},
      {"1.23,00", CellType::Number, false, 0},
      {"12.3456", CellType::Number, false, 0},
      {"1234.567,00", CellType::Number, false, 0},
      {"1,", CellType::Number, false, 0},
      {",5", CellType::Number, false, 0},
      {"-", CellType::Number, false, 0},
      {"1e5", CellType::Number, false, 0},
      {"", CellType::Number, false, 0},
      {"1.234.567.890.123.456.789,00", CellType::Number, false, 0},
      {"373127", CellType::Integer, true, 373127},
      {"-7", CellType::Integer, true, -7},
      {"0", CellType::Integer, true, 0},
      {"007", CellType::Integer, false, 0},
      {"12a", CellType::Integer, false, 0},
      {"1.000", CellType::Integer, false, 0},
  };
  for (const NumberCase& c : cases) {
    double value = -1;
    const bool reads = c.type == CellType::Number ? ReadPrintedNumber(c.text, value)
                                                  : ReadPrintedInteger(c.text, value);
    EXPECT_EQ(reads, c.reads) << c.text;
    if (reads && c.reads) {
      EXPECT_EQ(value, c.value) << c.text;
      EXPECT_FALSE(std::signbit(value) && value == 0) << c.text << " reads as -0";
    }
  }
  int year = 0, month = 0, day = 0;
  EXPECT_TRUE(ReadPrintedDate("29/02/2028", year, month, day));
  EXPECT_EQ(year * 10000 + month * 100 + day, 20280229);
  for (const char* bad : {"29/02/2026", "1/1/2026", "01-01-2026", "", "01/13/2026"}) {
    EXPECT_FALSE(ReadPrintedDate(bad, year, month, day)) << bad;
  }
}

// The small test template with the headings and the columns a spreadsheet needs.
std::filesystem::path SheetTemplate(const ScratchDir& dir) {
  json t = json::parse(ReadFile(SmallTemplatePath()));
  t["outline"] = json::parse(R"([{"object": "cabEmpresa", "level": 1},
                                 {"object": "etiQuebra", "level": 2}])");
  t["sheet"] = json::parse(R"({
    "name": {"object": "cabEmpresa", "prefix": "Empresa: ", "caption": "Empresa"},
    "description": "Texto",
    "columns": [
      {"caption": "etiDescricao", "fields": ["fldDescricao"]},
      {"caption": "etiValor", "fields": ["fldValor", "fldTotal"], "type": "number"}]})");
  const std::filesystem::path path = dir / "sheet.json";
  std::ofstream(path) << t.dump();
  return path;
}

const std::map<int, std::string> kCompanies = {
    {1, "Comercial Aurora Ltda"},
    {2, "Loja *Centro*/Sul?"},
    {3, "Indústria e Comércio de Papéis Brasileiros Ltda"},
    {4, "Atlântico Distribuidora de Alimentos"}};

class SheetOutput : public EngineTest {
 protected:
  std::unique_ptr<TReportEngine> MakeSheetEngine(std::vector<std::filesystem::path> outputs) {
    TReportEngineSettings settings;
    settings.Outputs = std::move(outputs);
    settings.Emissao = FixedEmission();
    settings.LookupCompany = [](int codigo) -> std::optional<TCompanyInfo> {
      return TCompanyInfo{kCompanies.at(codigo), ""};
    };
    return std::make_unique<TReportEngine>(LoadReportTemplate(SheetTemplate(dir_)), empresas_,
                                           std::move(settings));
  }

  static void Heading(TReportEngine& engine, int left, const std::string& text) {
    engine.LabelByName("etiQuebra").SetLeft(left);
    engine.SetPrintParam("RQuebra", text);
    engine.RepPrintSection(8);
  }
  static void Total(TReportEngine& engine, int left, const std::string& text,
                    const std::string& valor) {
    engine.LabelByName("etiTotal").SetLeft(left);
    engine.SetPrintParam("RTotal", text);
    engine.SetPrintParam("RValor", valor);
    engine.RepPrintSection(10);
  }

  // Companies 1, 2, 3, then 1 and 3 again, then 4, each from a new page.
  static void PrintCompanies(TReportEngine& engine) {
    TnCabecalhoRelatorio header(engine, false, false, false, false, false, TVariantArray{11, 11},
                                12, 1, 1, "", "", false);
    engine.OnBeforeSection() = TSectionEvent{[&header](TObject*, int section) {
                                               if (section == 1) header.ImpressaoCabecalho();
                                             },
                                             nullptr};
    header.Executar(1);
    Heading(engine, 0, "- Entradas");
    Heading(engine, 12, "Natureza: 1.101");
    PrintDetail(engine, "Compra 1", "1.234,56");
    PrintDetail(engine, "Compra 2", "-0,50");
    PrintDetail(engine, "=SOMA(A1)", "n/d");
    PrintDetail(engine, "Nota; \"aspas\"", "10,00");
    Total(engine, 12, "Total Natureza: 1.101", "1.244,06");
    Total(engine, 0, "Total de Entradas", "1.244,06");
    for (const int company : {2, 3, 1, 3, 4}) {
      engine.EndOfPage();
      header.Executar(company);
      Heading(engine, 0, "- Saídas");
      PrintDetail(engine, "Venda", "50,00");
    }
    engine.OnBeforeSection() = TSectionEvent{};
  }
};

// A row as text, one a column: numbers "#" and their shortest exact form, texts as they are.
std::vector<std::string> RowTexts(const json& row, size_t columns) {
  std::vector<std::string> texts(columns);
  for (const json& cell : row["cells"]) {
    const auto column = cell["column"].get<size_t>();
    if (column >= columns) {
      texts.emplace_back("(beyond the header)");
      continue;
    }
    texts[column] = cell["kind"] == "number" ? fmt::format("#{}", cell["value"].get<double>())
                                             : cell["value"].get<std::string>();
  }
  return texts;
}

const json* CellAt(const json& row, size_t column) {
  for (const json& cell : row["cells"]) {
    if (cell["column"].get<size_t>() == column) return &cell;
  }
  return nullptr;
}

TEST_F(SheetOutput, OneSheetPerCompanyWithNestedRowsNumbersAndExcelsNamingRules) {
  auto engine = MakeSheetEngine({dir_ / "r.xlsx", dir_ / "r.csv"});
  PrintCompanies(*engine);
  engine->Finish();
  const json book = ReadSheetBack(dir_ / "r.xlsx");

  std::vector<std::string> names;
  for (const json& sheet : book["sheets"]) names.push_back(sheet["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{
                       "1 - Comercial Aurora Ltda", "2 - Loja _Centro__Sul_",
                       "3 - Indústria e Comércio de Pap", "1 - Comercial Aurora Ltda (2)",
                       "3 - Indústria e Comércio de (2)", "4 - Atlântico Distribuidora de"}));
  EXPECT_EQ(book["title"], "Relatório de Teste");
  EXPECT_EQ(book["created"], "15/03/2026 10:30");

  const json& first = book["sheets"][0];
  EXPECT_EQ(first["freeze"], "A2");
  EXPECT_EQ(first["filter"], "A1:C9");
  EXPECT_EQ(first["summary_below"], false);
  struct Expected {
    int level;
    bool bold;
    std::vector<std::string> texts;
  };
  const std::vector<Expected> expected = {
      {0, true, {"Texto", "Descrição", "Valor"}},
      {0, true, {"- Entradas", "", ""}},
      {1, true, {"Natureza: 1.101", "", ""}},
      {2, false, {"", "Compra 1", "#1234.56"}},
      {2, false, {"", "Compra 2", "#-0.5"}},
      {2, false, {"", "=SOMA(A1)", "n/d"}},
      {2, false, {"", "Nota; \"aspas\"", "#10"}},
      {1, true, {"Total Natureza: 1.101", "", "#1244.06"}},
      {0, true, {"Total de Entradas", "", "#1244.06"}},
  };
  const json& rows = first["rows"];
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(RowTexts(rows[i], 3), expected[i].texts) << "row " << i;
    EXPECT_EQ(rows[i]["level"], expected[i].level) << "row " << i;
    for (const json& cell : rows[i]["cells"]) {
      EXPECT_EQ(cell["bold"], expected[i].bold) << "row " << i << " " << cell.dump();
      if (cell["kind"] == "number") {
        EXPECT_EQ(cell["format"], "#,##0.00") << cell.dump();
      }
    }
    if (const json* text = CellAt(rows[i], 0); text != nullptr && i > 0) {
      EXPECT_EQ((*text)["indent"], expected[i].level) << "row " << i;
    }
  }
  const json& widths = first["widths"];
  EXPECT_GE(widths["A"].get<double>(), std::string("Total Natureza: 1.101").size());
  EXPECT_GE(widths["B"].get<double>(), std::string("Nota; \"aspas\"").size());
  EXPECT_LT(widths["C"].get<double>(), widths["A"].get<double>());

  // The CSV: the same rows after the company, in the documented dialect.
  const json csv = ReadSheetBack(dir_ / "r.csv");
  EXPECT_TRUE(csv["bom"]);
  EXPECT_TRUE(csv["crlf"]);
  const std::vector<std::vector<std::string>> expected_csv = {
      {"Empresa", "Texto", "Descrição", "Valor"},
      {"1 - Comercial Aurora Ltda", "'- Entradas", "", ""},
      {"1 - Comercial Aurora Ltda", "Natureza: 1.101", "", ""},
      {"1 - Comercial Aurora Ltda", "", "Compra 1", "1234,56"},
      {"1 - Comercial Aurora Ltda", "", "Compra 2", "-0,50"},
      {"1 - Comercial Aurora Ltda", "", "'=SOMA(A1)", "n/d"},
      {"1 - Comercial Aurora Ltda", "", "Nota; \"aspas\"", "10,00"},
      {"1 - Comercial Aurora Ltda", "Total Natureza: 1.101", "", "1244,06"},
      {"1 - Comercial Aurora Ltda", "Total de Entradas", "", "1244,06"},
      {"2 - Loja *Centro*/Sul?", "'- Saídas", "", ""},
      {"2 - Loja *Centro*/Sul?", "", "Venda", "50,00"},
      {"3 - Indústria e Comércio de Papéis Brasileiros Ltda", "'- Saídas", "", ""},
      {"3 - Indústria e Comércio de Papéis Brasileiros Ltda", "", "Venda", "50,00"},
  };
  const auto csv_rows = csv["rows"].get<std::vector<std::vector<std::string>>>();
  ASSERT_EQ(csv_rows.size(), expected_csv.size() + 6);  // and the last three sheets' rows
  for (size_t i = 0; i < expected_csv.size(); ++i) {
    EXPECT_EQ(csv_rows[i], expected_csv[i]) << "line " << i;
  }
  // Every text quoted and nothing else, so that an import can keep the texts as texts; an
  // empty field stays empty.
  const std::string raw = ReadFile(dir_ / "r.csv");
  for (const char* line :
       {"\"Empresa\";\"Texto\";\"Descrição\";\"Valor\"\r\n",
        "\r\n\"1 - Comercial Aurora Ltda\";\"'- Entradas\";;\r\n",
        "\r\n\"1 - Comercial Aurora Ltda\";;\"Compra 2\";-0,50\r\n",
        "\r\n\"1 - Comercial Aurora Ltda\";;\"'=SOMA(A1)\";\"n/d\"\r\n",
        "\r\n\"1 - Comercial Aurora Ltda\";;\"Nota; \"\"aspas\"\"\";10,00\r\n"}) {
    EXPECT_NE(raw.find(line), std::string::npos) << line;
  }
}

// A sheet that reaches the row limit goes on in "name (2)", "name (3)", each with its header.
TEST_F(SheetOutput, ASheetFullOfRowsGoesOnInANewSheetOfTheSameName) {
  const TReportTemplate sheet_template = LoadReportTemplate(SheetTemplate(dir_));
  const TemplateBand& header = *sheet_template.FindSection(1);
  // A text of the object `name` of `band`, where the template puts it.
  PageDisplay page;
  const auto run = [&page](const TemplateBand& band, std::string_view name,
                           const std::string& text) {
    for (size_t i = 0; i < band.Objects.size(); ++i) {
      if (band.Objects[i].Name != name) continue;
      TextRun& made = page.NewRun();
      made.Object = static_cast<uint32_t>(i + 1);
      made.Left = static_cast<float>(band.Objects[i].Left);
      made.Text = text;
    }
  };
  page.BeginBand(1, 0, 30);
  run(header, "cabEmpresa", "Empresa: 7 - Grande");
  run(header, "etiDescricao", "Descrição");
  run(header, "etiValor", "Valor");
  const TemplateBand& detail = *sheet_template.FindSection(9);
  for (int i = 1; i <= 10; ++i) {
    page.BeginBand(9, 30 + i * 10.0f, 10);
    run(detail, "fldDescricao", "Linha " + std::to_string(i));
    run(detail, "fldValor", std::to_string(i) + ",00");
  }
  {
    AtomicFile file(dir_ / "r.xlsx");
    XlsxRenderer renderer(file, sheet_template, FixedEmission(), 5);
    renderer.Begin(1);
    renderer.RenderPage(page);
    renderer.End();
    file.Commit();
  }
  const json book = ReadSheetBack(dir_ / "r.xlsx");
  ASSERT_EQ(book["sheets"].size(), 3u);
  const std::vector<std::string> names = {"7 - Grande", "7 - Grande (2)", "7 - Grande (3)"};
  int line = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const json& sheet = book["sheets"][i];
    EXPECT_EQ(sheet["name"], names[i]);
    ASSERT_EQ(sheet["rows"].size(), i < 2 ? 5u : 3u) << names[i];
    EXPECT_EQ(RowTexts(sheet["rows"][0], 3),
              (std::vector<std::string>{"Texto", "Descrição", "Valor"}));
    EXPECT_EQ(sheet["freeze"], "A2");
    for (size_t r = 1; r < sheet["rows"].size(); ++r) {
      ++line;
      EXPECT_EQ(RowTexts(sheet["rows"][r], 3),
                (std::vector<std::string>{"", "Linha " + std::to_string(line),
                                          "#" + std::to_string(line)}));
    }
  }
  EXPECT_EQ(line, 10);
}

TEST_F(SheetOutput, TheSameRunGivesTheSameWorkbook) {
  for (const char* name : {"a.xlsx", "b.xlsx"}) {
    auto engine = MakeSheetEngine({dir_ / name});
    PrintCompanies(*engine);
    engine->Finish();
  }
  EXPECT_EQ(ReadFile(dir_ / "a.xlsx"), ReadFile(dir_ / "b.xlsx"));
}

TEST_F(SheetOutput, ARunThatPrintsNothingStillGivesASheetWithTheEnginesNote) {
  auto engine = MakeSheetEngine({dir_ / "r.xlsx", dir_ / "r.csv"});
  engine->Finish();
  const json book = ReadSheetBack(dir_ / "r.xlsx");
  ASSERT_EQ(book["sheets"].size(), 1u);
  EXPECT_EQ(book["sheets"][0]["name"], "Relatório");
  ASSERT_EQ(book["sheets"][0]["rows"].size(), 2u);
  EXPECT_EQ(RowTexts(book["sheets"][0]["rows"][1], 1),
            std::vector<std::string>{"Nenhum dado para imprimir."});
  const json csv = ReadSheetBack(dir_ / "r.csv");
  EXPECT_EQ(csv["rows"][1], json::array({"", "Nenhum dado para imprimir."}));
}

TEST_F(SheetOutput, ATemplateWithoutSheetCannotWriteASpreadsheetAndLeavesNoFile) {
  for (const char* name : {"r.xlsx", "r.CSV"}) {
    try {
      MakeEngine({dir_ / name});
      ADD_FAILURE() << "accepted " << name;
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find("não diz como montar uma planilha (falta 'sheet')"),
                std::string::npos)
          << error.Message();
      EXPECT_NE(error.Message().find(name), std::string::npos) << error.Message();
    }
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{}) << "a file was left behind";
}

TEST_F(SheetOutput, AnUnfinishedRunLeavesAnEarlierSpreadsheetUntouched) {
  std::ofstream(dir_ / "r.xlsx") << "earlier";
  {
    auto engine = MakeSheetEngine({dir_ / "r.xlsx"});
    PrintCompanies(*engine);
  }
  EXPECT_EQ(ReadFile(dir_ / "r.xlsx"), "earlier");
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"r.xlsx", "sheet.json"}));
}

}  // namespace
}  // namespace nrw::report::test_support
