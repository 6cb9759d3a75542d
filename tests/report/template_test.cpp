// Template loading: the first bad entry is named with the file, and the report's own template
// holds every section, object and dialog field the report addresses.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "nrw/rtl/exceptions.h"
#include "report_fixture.h"

namespace nrw::report::test_support {
namespace {

using json = nlohmann::json;

json ValidTemplate() {
  return json::parse(R"({
    "title": "T",
    "page": {"width": 842, "height": 595, "margins": {"left": 30, "top": 20, "right": 30, "bottom": 20}},
    "dialog": [{"name": "pData", "kind": "date", "default": "01/01/2026"}],
    "sections": [
      {"number": 1, "height": 40, "objects": [{"type": "label", "name": "etiA", "caption": "A", "left": 0, "width": 100}]},
      {"number": 8, "height": 10},
      {"number": 9, "height": 10, "objects": [{"type": "field", "name": "fldB", "param": "RB", "left": 30, "width": 42}]}
    ],
    "footer": {"height": 12, "objects": [{"type": "label", "caption": "Página {page} de {pages}", "left": 600, "width": 182}]},
    "sheet": {"name": {"object": "etiA", "caption": "Empresa"}, "description": "Descrição",
              "columns": [{"caption": "etiA", "fields": ["fldB"], "type": "number"}]}
  })");
}

struct BadCase {
  const char* message;  // expected after "templates/x.json: "
  std::function<void(json&)> damage;
};

TEST(ReportTemplate, ABadTemplateNamesTheFileAndTheFirstBadEntry) {
  const std::vector<BadCase> cases = {
      {"sections[2].objects[0]: 'left' deve ser um número",
       [](json& t) { t["sections"][2]["objects"][0]["left"] = "30"; }},
      {"falta 'title'", [](json& t) { t.erase("title"); }},
      {"'sections' deve ser uma lista", [](json& t) { t["sections"] = json::object(); }},
      {"sections[1]: deve ser um objeto", [](json& t) { t["sections"][1] = 8; }},
      {"page: 'width' (0) deve ficar entre 3 e 14400 pontos (200 polegadas)",
       [](json& t) { t["page"]["width"] = 0; }},
      {"page: 'height' (1e+308) deve ficar entre 3 e 14400 pontos (200 polegadas)",
       [](json& t) { t["page"]["height"] = 1e308; }},
      {"page: 'width' (-842) deve ficar entre 3 e 14400 pontos (200 polegadas)",
       [](json& t) { t["page"]["width"] = -842; }},
      {"page: 'height' (14401) deve ficar entre 3 e 14400 pontos (200 polegadas)",
       [](json& t) { t["page"]["height"] = 14401; }},
      {"page.margins: 'top' (1e+300) não cabe na página (595 pontos)",
       [](json& t) { t["page"]["margins"]["top"] = 1e300; }},
      {"page.margins: 'left' não pode ser negativo",
       [](json& t) { t["page"]["margins"]["left"] = -1e308; }},
      {"page.margins: chave desconhecida 'esquerda'",
       [](json& t) { t["page"]["margins"]["esquerda"] = 1; }},
      {"sections[0].objects[0]: chave desconhecida 'widht'",
       [](json& t) { t["sections"][0]["objects"][0]["widht"] = 1; }},
      {"sections[0].objects[0]: 'layout' deve ser 0 ou 1",
       [](json& t) { t["sections"][0]["objects"][0]["layout"] = 2; }},
      {"sections[0].objects[0]: 'align' deve ser \"left\", \"center\" ou \"right\" (não "
       "\"middle\")",
       [](json& t) { t["sections"][0]["objects"][0]["align"] = "middle"; }},
      {"sections[0].objects[0]: 'type' deve ser \"label\" ou \"field\" (não \"box\")",
       [](json& t) { t["sections"][0]["objects"][0]["type"] = "box"; }},
      {"sections[0].objects[0]: falta 'caption'",
       [](json& t) { t["sections"][0]["objects"][0].erase("caption"); }},
      {"sections[2].objects[0]: falta 'param'",
       [](json& t) { t["sections"][2]["objects"][0].erase("param"); }},
      {"sections[0].objects[0]: 'shown' deve ser verdadeiro ou falso (true/false)",
       [](json& t) { t["sections"][0]["objects"][0]["shown"] = 1; }},
      {"sections[0].objects[0]: 'left' + 'width' (900) passa da largura útil da página (782)",
       [](json& t) { t["sections"][0]["objects"][0]["width"] = 900; }},
      {"sections[0].objects[0]: 'top' (40) passa da altura da seção (40)",
       [](json& t) { t["sections"][0]["objects"][0]["top"] = 40; }},
      {"sections[2].objects[0]: nome 'ETIA' repetido",
       [](json& t) { t["sections"][2]["objects"][0]["name"] = "ETIA"; }},
      {"sections[2]: seção 1 repetida", [](json& t) { t["sections"][2]["number"] = 1; }},
      {"sections[1]: 'number' deve ser um número inteiro",
       [](json& t) { t["sections"][1]["number"] = 8.5; }},
      {"sections[1]: 'height' deve ser maior que zero",
       [](json& t) { t["sections"][1]["height"] = 0; }},
      {"sections[1]: 'height' (510) não cabe na página (altura útil 543 com o cabeçalho da seção "
       "1)",
       [](json& t) { t["sections"][1]["height"] = 510; }},
      {"dialog[0]: 'kind' deve ser \"string\", \"integer\" ou \"date\" (não \"real\")",
       [](json& t) { t["dialog"][0]["kind"] = "real"; }},
      {"sections[1].continued: 'suffix' não pode ser vazio",
       [](json& t) {
         t["sections"][1]["continued"] = {{"suffix", ""}};
       }},
      {"sections[1].emphasis: chave desconhecida 'peso'",
       [](json& t) {
         t["sections"][1]["emphasis"] = {{"peso", 1}};
       }},
      {"dialog[0].appliesWhen: 'field' deve ser um campo anterior do diálogo (não 'pModelo')",
       [](json& t) {
         t["dialog"][0]["appliesWhen"] = {{"field", "pModelo"}, {"values", {"2"}}};
       }},
      {"dialog[0].appliesWhen: 'field' deve ser um campo anterior do diálogo (não 'PDATA')",
       [](json& t) {
         t["dialog"][0]["appliesWhen"] = {{"field", "PDATA"}, {"values", {"2"}}};
       }},
      {"dialog[0]: 'default' não é uma data nem um dia relativo (today, first-day-of-this-month, "
       "last-day-of-this-month, first-day-of-previous-month, last-day-of-previous-month): "
       "'31/02/2026'",
       [](json& t) { t["dialog"][0]["default"] = "31/02/2026"; }},
      {"dialog[0]: 'default' não é uma data nem um dia relativo (today, first-day-of-this-month, "
       "last-day-of-this-month, first-day-of-previous-month, last-day-of-previous-month): "
       "'first-day-of-next-month'",
       [](json& t) { t["dialog"][0]["default"] = "first-day-of-next-month"; }},
      {"dialog[0]: 'default' deve ser um número inteiro",
       [](json& t) {
         t["dialog"][0] = {{"name", "pModelo"}, {"kind", "integer"}, {"default", "1"}};
       }},
      {"dialog[0]: 'default' (3) não está entre as 'choices'",
       [](json& t) {
         t["dialog"][0] = {{"name", "pModelo"},
                           {"kind", "integer"},
                           {"default", 3},
                           {"choices", {{{"value", 1}, {"caption", "Detalhado"}}}}};
       }},
      {"dialog[0].choices[0]: 'value' deve ser um número inteiro",
       [](json& t) {
         t["dialog"][0] = {{"name", "pModelo"},
                           {"kind", "integer"},
                           {"default", 1},
                           {"choices", {{{"value", "1"}, {"caption", "Detalhado"}}}}};
       }},
      {"dialog[0].choices[0]: campos de data não têm 'choices'",
       [](json& t) {
         t["dialog"][0]["choices"] = {{{"value", 1}, {"caption", "x"}}};
       }},
      {"dialog[0]: 'format' é só de campos \"string\"",
       [](json& t) { t["dialog"][0]["format"] = "selection"; }},
      {"dialog[0]: 'format' deve ser \"selection\" ou \"cfop-selection\" (não \"lista\")",
       [](json& t) {
         t["dialog"][0] = {
             {"name", "pEstab"}, {"kind", "string"}, {"default", ""}, {"format", "lista"}};
       }},
      {"dialog[0].choices[0]: 'value' de uma seleção deve ser um código (não 'A')",
       [](json& t) {
         t["dialog"][0] = {{"name", "pMov"},
                           {"kind", "string"},
                           {"default", "1"},
                           {"format", "selection"},
                           {"choices", {{{"value", "A"}, {"caption", "Entradas"}}}}};
       }},
      {"sections[2]: 'keepWithPrevious': a seção não tem o objeto 'etiNada'",
       [](json& t) {
         t["sections"][2]["keepWithPrevious"] = {{"object", "etiNada"}, {"startsWith", {"Total"}}};
       }},
      {"sections[2].keepWithPrevious: 'startsWith' deve ser uma lista de textos",
       [](json& t) {
         t["sections"][2]["keepWithPrevious"] = {{"object", "fldB"}, {"startsWith", "Total"}};
       }},
      {"sections[2]: 'headingWhenEmpty': a seção não tem o objeto 'etiA'",
       [](json& t) { t["sections"][2]["headingWhenEmpty"] = "etiA"; }},
      {"sections[1].continued: 'texts' deve ser uma lista de textos",
       [](json& t) {
         t["sections"][1]["continued"] = {{"texts", json::array()}, {"suffix", "x"}};
       }},
      {"sections[1].continued: falta 'suffix'",
       [](json& t) {
         t["sections"][1]["continued"] = {{"texts", {"- Saídas"}}};
       }},
      {"sections[1]: 'keepWithNext' deve ser verdadeiro ou falso (true/false)",
       [](json& t) { t["sections"][1]["keepWithNext"] = "sim"; }},
      {"sections[1]: 'minFontSize' deve ser maior que zero",
       [](json& t) { t["sections"][1]["minFontSize"] = 0; }},
      {"footer: chave desconhecida 'keepWithNext'",
       [](json& t) { t["footer"]["keepWithNext"] = true; }},
      {"dialog[0]: 'default' passa do maior número inteiro aceito",
       [](json& t) {
         t["dialog"][0] = {
             {"name", "pModelo"}, {"kind", "integer"}, {"default", 18446744073709551615u}};
       }},
      {"sections[1]: 'number' passa do maior número inteiro aceito",
       [](json& t) { t["sections"][1]["number"] = 9223372036854775808u; }},
      {"footer.objects[0]: falta 'width'",
       [](json& t) { t["footer"]["objects"][0].erase("width"); }},
      {"outline[0]: o objeto 'etiX' não existe",
       [](json& t) { t["outline"] = json::parse(R"([{"object": "etiX", "level": 1}])"); }},
      {"outline[0]: 'level' deve estar entre 1 e 9",
       [](json& t) { t["outline"] = json::parse(R"([{"object": "etiA", "level": 0}])"); }},
      {"outline[0]: falta 'level'",
       [](json& t) { t["outline"] = json::parse(R"([{"object": "etiA"}])"); }},
      {"outline[0]: chave desconhecida 'nivel'",
       [](json& t) {
         t["outline"] = json::parse(R"([{"object": "etiA", "level": 1, "nivel": 1}])");
       }},
      {"outline[0]: 'prefix' deve ser um texto",
       [](json& t) {
         t["outline"] = json::parse(R"([{"object": "etiA", "level": 1, "prefix": 1}])");
       }},
      {"sheet: falta 'name'", [](json& t) { t["sheet"].erase("name"); }},
      {"sheet: chave desconhecida 'colunas'", [](json& t) { t["sheet"]["colunas"] = 1; }},
      {"sheet.name: o objeto 'etiX' não existe",
       [](json& t) { t["sheet"]["name"]["object"] = "etiX"; }},
      {"sheet: o objeto 'etiX' não existe", [](json& t) { t["sheet"]["header"] = {"etiX"}; }},
      {"sheet: 'header' deve ser uma lista de nomes", [](json& t) { t["sheet"]["header"] = 1; }},
      {"sheet.columns[0]: o objeto 'etiX' não existe",
       [](json& t) { t["sheet"]["columns"][0]["caption"] = "etiX"; }},
      {"sheet.columns[0]: 'fields' deve ser uma lista de nomes",
       [](json& t) { t["sheet"]["columns"][0]["fields"] = json::array(); }},
      {"sheet.columns[0]: o objeto 'fldX' não existe",
       [](json& t) { t["sheet"]["columns"][0]["fields"][0] = "fldX"; }},
      {"sheet.columns[1]: o objeto 'FLDB' já está em outra coluna",
       [](json& t) {
         t["sheet"]["columns"].push_back({{"caption", "etiA"}, {"fields", {"FLDB"}}});
       }},
      {"sheet.columns[0]: 'type' deve ser \"text\", \"integer\", \"number\" ou \"date\" (não "
       "\"money\")",
       [](json& t) { t["sheet"]["columns"][0]["type"] = "money"; }},
  };
  ASSERT_NO_THROW(ParseReportTemplate(ValidTemplate().dump(), "templates/x.json"));
  for (const BadCase& c : cases) {
    json broken = ValidTemplate();
    c.damage(broken);
    try {
      ParseReportTemplate(broken.dump(), "templates/x.json");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), std::string("templates/x.json: ") + c.message);
    }
  }
}

TEST(ReportTemplate, AMinimumFontSizeGivesTheSmallerFontsInHalfPoints) {
  json t = ValidTemplate();
  t["sections"][2]["minFontSize"] = 6.5;
  t["sections"][2]["objects"][0]["font"] = {{"size", 8}};
  const TReportTemplate parsed = ParseReportTemplate(t.dump(), "templates/x.json");
  const TemplateObject& object = parsed.FindSection(9)->Objects[0];
  ASSERT_GT(object.Fit, 0);
  std::vector<double> sizes;
  for (const uint8_t font : parsed.FitChains[object.Fit - 1])
    sizes.push_back(parsed.Fonts[font].Size);
  EXPECT_EQ(sizes, (std::vector<double>{7.5, 7, 6.5}));
  EXPECT_EQ(parsed.FindSection(1)->Objects[0].Fit, 0) << "a section without minFontSize";
}

TEST(ReportTemplate, UnreadableFilesAndBrokenJsonNameTheFile) {
  EXPECT_THROW(
      {
        try {
          LoadReportTemplate("nao/existe.json");
        } catch (const Exception& error) {
          EXPECT_NE(error.Message().find("nao/existe.json"), std::string::npos);
          throw;
        }
      },
      Exception);
  // A number beyond a double's range stops the JSON parser with an error of another kind.
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"{\"title\": ", "templates/x.json: JSON inválido perto do caractere "},
      {R"({"title": "T", "page": {"width": 1e999}})",
       "templates/x.json: JSON inválido: número fora do intervalo representável"},
  };
  for (const auto& [text, message] : broken) {
    try {
      ParseReportTemplate(text, "templates/x.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message().rfind(message, 0), 0u) << error.Message();
    }
  }
}

TEST(ReportTemplate, FontsAreSharedAndInheritedFromSectionAndTemplate) {
  json t = ValidTemplate();
  t["font"] = {{"family", "DejaVu Sans"}, {"size", 8}};
  t["sections"][1]["font"] = {{"bold", true}};
  t["sections"][1]["objects"] =
      json::array({{{"type", "label"}, {"caption", "a"}, {"left", 0}, {"width", 10}},
                   {{"type", "label"},
                    {"caption", "b"},
                    {"left", 0},
                    {"width", 10},
                    {"font", {{"size", 12}}}}});
  const TReportTemplate loaded = ParseReportTemplate(t.dump(), "x.json");
  const TemplateBand* band = loaded.FindSection(8);
  ASSERT_NE(band, nullptr);
  EXPECT_EQ(loaded.Fonts[0], (FontSpec{8, false}));
  EXPECT_EQ(loaded.Fonts[band->Objects[0].Font], (FontSpec{8, true}));
  EXPECT_EQ(loaded.Fonts[band->Objects[1].Font], (FontSpec{12, true}));
  EXPECT_EQ(loaded.FindSection(1)->Objects[0].Font, 0);
  EXPECT_EQ(loaded.BodyBottom(), 595 - 20 - 12);
}

// An object's texts are marked with the first outline entry that names it; names fold case.
TEST(ReportTemplate, OutlineEntriesMarkTheObjectsTheyName) {
  json t = ValidTemplate();
  t["outline"] = json::parse(R"([{"object": "etiA", "level": 1},
                                 {"object": "FLDB", "level": 2, "prefix": "- "},
                                 {"object": "fldB", "level": 3}])");
  const TReportTemplate loaded = ParseReportTemplate(t.dump(), "x.json");
  ASSERT_EQ(loaded.Outline.size(), 3u);
  EXPECT_EQ(loaded.Outline[1].Prefix, "- ");
  EXPECT_EQ(loaded.Outline[2].Level, 3);
  EXPECT_EQ(loaded.FindSection(1)->Objects[0].Outline, 1);
  EXPECT_EQ(loaded.FindSection(9)->Objects[0].Outline, 2);
  EXPECT_EQ(
      ParseReportTemplate(ValidTemplate().dump(), "x.json").FindSection(9)->Objects[0].Outline, 0);
}

TEST(ReportTemplate, ASheetEntryListsItsColumnsWithTheirTypes) {
  json t = ValidTemplate();
  t["sheet"]["name"]["prefix"] = "Empresa: ";
  t["sheet"]["columns"].push_back({{"caption", "etiA"}, {"fields", {"etiA"}}});
  const TReportTemplate loaded = ParseReportTemplate(t.dump(), "x.json");
  ASSERT_TRUE(loaded.Sheet.has_value());
  EXPECT_EQ(loaded.Sheet->NameObject, "etiA");
  EXPECT_EQ(loaded.Sheet->NamePrefix, "Empresa: ");
  EXPECT_EQ(loaded.Sheet->NameCaption, "Empresa");
  EXPECT_EQ(loaded.Sheet->Description, "Descrição");
  ASSERT_EQ(loaded.Sheet->Columns.size(), 2u);
  EXPECT_EQ(loaded.Sheet->Columns[0].Fields, std::vector<std::string>{"fldB"});
  EXPECT_EQ(loaded.Sheet->Columns[0].Type, CellType::Number);
  EXPECT_EQ(loaded.Sheet->Columns[1].Type, CellType::Text);
  t.erase("sheet");
  EXPECT_FALSE(ParseReportTemplate(t.dump(), "x.json").Sheet.has_value());
}

class ReportTemplateContract : public EngineTest {};

TEST_F(ReportTemplateContract, TheReportTemplateHoldsEveryNameTheReportAddresses) {
  const TReportTemplate loaded = LoadReportTemplate(ReportTemplatePath());
  EXPECT_EQ(loaded.PageWidth, 842);
  EXPECT_EQ(loaded.PageHeight, 595);
  for (const int section : {1, 8, 9, 10, 13}) {
    EXPECT_NE(loaded.FindSection(section), nullptr) << section;
  }
  auto engine = MakeEngine({}, {}, ReportTemplatePath());
  TnrwLabel& nrLcto = engine->LabelByName("etiNrLcto");
  EXPECT_EQ(nrLcto.Left(), 30);
  EXPECT_EQ(nrLcto.Width(), 42);
  for (const char* name :
       {"etiQuebra", "etiTotal", "etiNrLcto", "etiPessoa", "etiAliqImposto", "etiDataLctoFis",
        "etiNumeroNF", "etiEspecieNF", "etiSerieNF", "etiCodigoCFOP"}) {
    EXPECT_NO_THROW(engine->LabelByName(name)) << name;
  }
  EXPECT_EQ(engine->LabelByName("etiQuebra").Left(), 30);
  EXPECT_EQ(engine->LabelByName("etiTotal").Left(), 30);

  // The period: the month before the emission (15/03/2026).
  const std::vector<std::pair<const char*, const char*>> defaults = {
      {"pDataInicial", "01/02/2026"},
      {"pDataFinal", "28/02/2026"},
      {"pModelo", "1"},
      {"pQuebra", "1"},
      {"pOrdenar", "0"},
      {"pQuebraInicialPorOperacao", "0"},
      {"pQuebraPorMovimento", "0"},
      {"pDetalharNoEstado", "0"},
      {"pDetalharNoMunicipio", "0"},
      {"pCodigoEstab", ""},
      {"pTipoTotal", "0"},
      {"pTipoMovimento", "1,2"},
      {"pCodigoCFOP", ""},
      {"pImposto", "1"}};
  TnpqPowerParam& dialog = engine->GetParams();
  EXPECT_EQ(dialog.Count(), static_cast<int>(defaults.size()));
  for (const auto& [name, value] : defaults) {
    EXPECT_EQ(dialog.Param(name).AsString(), value) << name;
  }
  EXPECT_EQ(dialog.Param("pDataInicial").Kind(), TParamKind::pkDate);
  EXPECT_EQ(dialog.Param("pModelo").Kind(), TParamKind::pkInteger);
}

}  // namespace
}  // namespace nrw::report::test_support
