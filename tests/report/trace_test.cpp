// The JSON-lines call log: the exact line of each plug-in call, in call order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "nrw/report/nrw_base_dll.h"
#include "nrw/services/power_param.h"
#include "report_fixture.h"

namespace nrw::report::test_support {
namespace {

class TraceTest : public EngineTest {};

TEST_F(TraceTest, EachPluginCallIsOneLineOfItsExactShape) {
  const auto trace = dir_ / "r.jsonl";
  auto engine = MakeEngine({}, trace);
  TnrwBaseDll report(*engine);
  report.RepParam("RQuebra", "- Saídas \"x\"");
  TnrwLabel& quebra = engine->LabelByName("etiQuebra");
  quebra.SetLeft(48);
  quebra.SetWidth(100);
  quebra.SetLayout(1);
  quebra.SetShown(false);
  quebra.SetShown(true);
  engine->SetObjCaption("etiDescricao", "Histórico");
  EXPECT_FALSE(engine->CanPrintSection(8));
  engine->RepPrintSection(8);
  EXPECT_TRUE(engine->CanPrintSection(8));
  report.RepEndOfPage(false);
  report.RepEndOfPage(true);
  engine->CSLShowProgress(1, 2);
  engine->GetParams().EdEnabledField("pModelo", false);
  engine->GetParams().EdRequiredField("pModelo", true);
  EXPECT_FALSE(std::filesystem::exists(trace)) << "committed by Finish only";
  engine->Finish();

  const std::vector<std::string> expected = {
      R"({"op":"param","name":"RQuebra","value":"- Saídas \"x\""})",
      R"({"op":"label","name":"etiQuebra","attr":"left","value":48})",
      R"({"op":"label","name":"etiQuebra","attr":"width","value":100})",
      R"({"op":"label","name":"etiQuebra","attr":"layout","value":1})",
      R"({"op":"label","name":"etiQuebra","attr":"shown","value":false})",
      R"({"op":"label","name":"etiQuebra","attr":"shown","value":true})",
      R"({"op":"caption","name":"etiDescricao","text":"Histórico"})",
      R"({"op":"can_print","section":8,"result":false})",
      R"({"op":"print","section":8})",
      R"({"op":"page_header","page":1})",
      R"({"op":"can_print","section":8,"result":true})",
      R"({"op":"end_page"})",
      R"({"op":"progress","done":1,"total":2})",
      R"({"op":"enable","name":"pModelo","value":false})",
      R"({"op":"require","name":"pModelo","value":true})",
  };
  const std::vector<std::string> lines = SplitLines(ReadFile(trace));
  EXPECT_EQ(lines, expected);
  for (const std::string& line : lines) {
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
  }
}

TEST_F(TraceTest, PageBreaksOfTheEngineAreLoggedUnderTheirOwnName) {
  const auto trace = dir_ / "r.jsonl";
  auto engine = MakeEngine({}, trace);
  for (int i = 0; i < 15; ++i) engine->RepPrintSection(9);
  engine->Finish();
  std::vector<std::string> ops;
  for (const std::string& line : SplitLines(ReadFile(trace))) {
    const nlohmann::json entry = nlohmann::json::parse(line);
    if (entry["op"] != "print") ops.push_back(entry.dump());
  }
  EXPECT_EQ(ops, (std::vector<std::string>{R"({"op":"page_header","page":1})",
                                           R"({"op":"page_break","page":1})",
                                           R"({"op":"page_header","page":2})"}));
}

TEST_F(TraceTest, TextThatIsNotUtf8IsStillAValidLine) {
  const auto trace = dir_ / "r.jsonl";
  auto engine = MakeEngine({}, trace);
  engine->SetPrintParam("RQuebra", std::string("a\xff\nb\x01", 5));
  engine->Finish();
  const std::vector<std::string> lines = SplitLines(ReadFile(trace));
  ASSERT_EQ(lines.size(), 1u);
  const nlohmann::json entry = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(entry["value"], "a\xEF\xBF\xBD\nb\x01");
}

}  // namespace
}  // namespace nrw::report::test_support
