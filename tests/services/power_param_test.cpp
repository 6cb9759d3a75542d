#include "nrw/services/power_param.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "nrw/rtl/exceptions.h"

namespace nrw {
namespace {

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(no exception)";
}

class PowerParamTest : public ::testing::Test {
 protected:
  PowerParamTest() {
    params.Add("pDataInicial", TParamKind::pkDate, Variant(TDateTime(46023)));
    params.Add("pModelo", TParamKind::pkInteger, Variant(int32_t{1}));
    params.Add("pCodigoEstab", TParamKind::pkString, Variant(""));
  }
  TnpqPowerParam params;
};

TEST_F(PowerParamTest, ParamsAreFoundByNameWithoutRegardToCase) {
  EXPECT_EQ(params.Count(), 3);
  EXPECT_EQ(&params.Param("PMODELO"), &params.Items(1));
  EXPECT_EQ(&params.Param("pmodelo"), params.FindParam("pModelo"));
  EXPECT_EQ(params.Items(0).Name(), "pDataInicial");
  EXPECT_EQ(params.Items(0).Kind(), TParamKind::pkDate);
  EXPECT_EQ(params.FindParam("pQuebra"), nullptr);
  EXPECT_EQ(params.FindParam("pModel"), nullptr);
}

TEST_F(PowerParamTest, MissingParamOrControlRaisesNamingIt) {
  EXPECT_EQ(MessageOf([&] { params.Param("pQuebra"); }), "Parâmetro não encontrado: pQuebra");
  EXPECT_EQ(MessageOf([&] { params.EdFindFieldControl("pTipoTotal"); }),
            "Parâmetro não encontrado: pTipoTotal");
  EXPECT_EQ(MessageOf([&] { params.EdEnabledField("pX", true); }), "Parâmetro não encontrado: pX");
  EXPECT_EQ(MessageOf([&] { params.EdRequiredField("pX", true); }), "Parâmetro não encontrado: pX");
}

TEST_F(PowerParamTest, AddingTheSameNameTwiceRaises) {
  EXPECT_THROW(params.Add("PMODELO", TParamKind::pkInteger, Variant(int32_t{2})), Exception);
  EXPECT_EQ(params.Count(), 3);
}

TEST_F(PowerParamTest, ControlsStartEnabledAndNotRequired) {
  TnFraControle& control = params.EdFindFieldControl("PCODIGOESTAB");
  EXPECT_EQ(&control.Item(), &params.Param("pCodigoEstab"));
  EXPECT_TRUE(control.Enabled());
  EXPECT_FALSE(control.Required());
  control.SetAsString("1,3");
  EXPECT_EQ(params.Param("pCodigoEstab").AsString(), "1,3");
  EXPECT_EQ(control.GetAsString(), "1,3");
}

TEST_F(PowerParamTest, EditorStatesAreKeptAndAnnounced) {
  std::vector<std::tuple<std::string, std::string, bool>> calls;
  params.OnEditorState = [&](std::string_view op, const std::string& name, bool value) {
    calls.emplace_back(std::string(op), name, value);
  };
  params.EdEnabledField("pCodigoEstab", false);
  params.EdRequiredField("pDataInicial", true);
  params.EdEnabledField("pcodigoestab", true);
  EXPECT_THROW(params.EdEnabledField("pNada", false), Exception);

  EXPECT_TRUE(params.EdFindFieldControl("pCodigoEstab").Enabled());
  EXPECT_TRUE(params.EdFindFieldControl("pDataInicial").Required());
  EXPECT_FALSE(params.EdFindFieldControl("pModelo").Required());
  using Call = std::tuple<std::string, std::string, bool>;
  const std::vector<Call> expected = {Call{"enable", "pCodigoEstab", false},
                                      Call{"require", "pDataInicial", true},
                                      Call{"enable", "pcodigoestab", true}};
  EXPECT_EQ(calls, expected);
}

TEST_F(PowerParamTest, EditorStatesWorkWithoutAnObserver) {
  params.EdRequiredField("pModelo", true);
  EXPECT_TRUE(params.EdFindFieldControl("pModelo").Required());
  params.EdEnabledField("pModelo", false);
  EXPECT_FALSE(params.EdFindFieldControl("pModelo").Enabled());
}

// A text typed in the dialog, read back by each reader.
struct TypedCase {
  TParamKind kind;
  std::string typed;
  std::optional<int32_t> as_integer;  // nullopt: EConvertError
  std::optional<double> as_date;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
  *os << "'" << c.typed << "'";
}

class TypedValueTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedValueTest, KeepsTheTextAsTypedAndConvertsOnReading) {
  const TypedCase& c = GetParam();
  TnpqParamItem item("pCampo", c.kind, Variant());
  item.SetValue(c.typed);
  EXPECT_EQ(item.Value(), Variant(c.typed));
  EXPECT_EQ(item.AsString(), c.typed);
  if (c.as_integer) {
    EXPECT_EQ(item.AsInteger(), *c.as_integer);
  } else {
    const std::string message = MessageOf([&] { item.AsInteger(); });
    EXPECT_NE(message.find("pCampo"), std::string::npos) << message;
    EXPECT_NE(message.find("'" + c.typed + "'"), std::string::npos) << message;
    EXPECT_THROW(item.AsInteger(), EConvertError);
  }
  if (c.as_date) {
    EXPECT_EQ(item.AsDate().Value, *c.as_date);
  } else {
    const std::string message = MessageOf([&] { item.AsDate(); });
    EXPECT_NE(message.find("pCampo"), std::string::npos) << message;
    EXPECT_NE(message.find("'" + c.typed + "'"), std::string::npos) << message;
    EXPECT_THROW(item.AsDate(), EConvertError);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedValueTest,
    ::testing::Values(TypedCase{TParamKind::pkInteger, "2", 2, std::nullopt},
                      TypedCase{TParamKind::pkInteger, " 2 ", 2, std::nullopt},
                      TypedCase{TParamKind::pkInteger, "0007", 7, std::nullopt},
                      TypedCase{TParamKind::pkInteger, "abc", std::nullopt, std::nullopt},
                      TypedCase{TParamKind::pkInteger, "", std::nullopt, std::nullopt},
                      TypedCase{TParamKind::pkString, "1,3", std::nullopt, std::nullopt},
                      TypedCase{TParamKind::pkString, "3", 3, std::nullopt},
                      TypedCase{TParamKind::pkDate, "1/2/2026", std::nullopt, 46054},
                      TypedCase{TParamKind::pkDate, "31/01/2026", std::nullopt, 46053},
                      TypedCase{TParamKind::pkDate, "31/02/2026", std::nullopt, std::nullopt}));

TEST(ParamItemTest, TypedSettersKeepTheirKindOfValue) {
  TnpqParamItem item("pDataFinal", TParamKind::pkDate, Variant());
  EXPECT_EQ(item.AsString(), "");
  EXPECT_EQ(item.AsInteger(), 0);
  EXPECT_EQ(item.AsDate().Value, 0);

  item.SetAsDate(TDateTime(46053));
  EXPECT_EQ(item.Value().VarType(), TVarType::varDate);
  EXPECT_EQ(item.AsString(), "31/01/2026");
  EXPECT_EQ(item.AsDate().Value, 46053);

  item.SetAsInteger(12);
  EXPECT_EQ(item.Value(), Variant(int32_t{12}));
  EXPECT_EQ(item.AsString(), "12");

  item.SetAsString("texto");
  EXPECT_EQ(item.Value(), Variant("texto"));
}

TEST(ParamItemTest, ADateTimeValueShowsTheDateOnly) {
  const TnpqParamItem item("pData", TParamKind::pkDate, Variant(TDateTime(46053.75)));
  EXPECT_EQ(item.AsString(), "31/01/2026");
}

}  // namespace
}  // namespace nrw
