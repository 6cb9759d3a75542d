#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/data_services.h"
#include "nrw/services/dm_power_param.h"

namespace nrw {
namespace {

TEST(CriarDMNovoTest, UnknownClassRaisesNamingIt) {
  try {
    CriarDMNovo("TnNaoExiste");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Classe de módulo de dados não registrada: TnNaoExiste");
  }
}

TEST(CriarDMNovoTest, CreatesRegisteredClassesAndRunsTheAction) {
  RegistrarClasseDM("TnModuloDeTeste", [] { return std::make_unique<TnDMPowerParam>("teste"); });
  std::string seen;
  const auto module =
      CriarDMNovo("tnmodulodeteste", [&seen](TComponent& created) { seen = created.Name(); });
  EXPECT_EQ(seen, "teste");
  auto& dm = CheckedCast<TnDMPowerParam>(module.get(), "TnDMPowerParam");
  EXPECT_NO_THROW(dm.Processar());
  EXPECT_EQ(dm.Imposto(), nullptr);
}

TEST(TnDMPowerParamTest, TableKindFollowsTheHostDefaultAndIndexIsSet) {
  EXPECT_FALSE(UsaFireDACPadrao());
  SetUsaFireDACPadrao(true);
  const TnDMPowerParam firedac("a");
  SetUsaFireDACPadrao(false);
  const TnDMPowerParam mem("b");
  EXPECT_TRUE(firedac.UsaFireDAC());
  EXPECT_FALSE(mem.UsaFireDAC());

  TnDMPowerParam module("c");
  TnClientDataSetMem table;
  table.FieldDefs().Add("A", TFieldType::ftInteger);
  table.FieldDefs().Add("B", TFieldType::ftString);
  table.CreateDataSet();
  module.AtualizarIndice(table, "B;A");
  EXPECT_EQ(table.IndexFieldNames(), "B;A");
}

struct TMapExemplo : TFieldMapTarget {
  TField* SEQ = nullptr;
  TField* DESCROBS = nullptr;
  TField* AUSENTE = reinterpret_cast<TField*>(1);  // must be cleared
  std::vector<std::pair<std::string_view, TField**>> FieldReferences() override {
    return {{"SEQ", &SEQ}, {"DESCROBS", &DESCROBS}, {"AUSENTE", &AUSENTE}};
  }
};

TEST(FieldMapperTest, BindsByNameWithoutCaseAndClearsMissingOnes) {
  TnClientDataSetMem table;
  table.FieldDefs().Add("seq", TFieldType::ftInteger);
  table.FieldDefs().Add("DescrObs", TFieldType::ftString);
  table.CreateDataSet();
  TMapExemplo map;
  FieldMapper().MapearFields(table, map);
  EXPECT_EQ(map.SEQ, &table.Fields(0));
  EXPECT_EQ(map.DESCROBS, &table.Fields(1));
  EXPECT_EQ(map.AUSENTE, nullptr);
  EXPECT_EQ(&FieldMapper(), &FieldMapper());
}

}  // namespace
}  // namespace nrw
