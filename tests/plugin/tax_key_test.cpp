// The tax key of the detail lines compared as values, against the texts it stands for; and the
// documents with complementary entries.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "nrw/host.h"
#include "plugin/chave_imposto.h"
#include "plugin/documentos_complementares.h"

namespace nrw::plugin {
namespace {

struct TLinha {
  std::optional<int64_t> Chave;
  std::optional<int64_t> Operacao;
  std::optional<int64_t> Cfop;
  std::optional<int64_t> Tipo;
  std::optional<double> Aliquota;
  std::string Origem = "A";
};

// Two tax rows in a table of the provider's kinds (or with the key as text).
class TaxKeyTest : public ::testing::Test {
 protected:
  void Criar(TFieldType tipoChave) {
    tabela_.FieldDefs().Add("ORIGEM", TFieldType::ftString);
    tabela_.FieldDefs().Add("CHAVELCTOFIS", tipoChave);
    tabela_.FieldDefs().Add("CODIGOOPERACAOFIS", TFieldType::ftInteger);
    tabela_.FieldDefs().Add("CODIGOCFOP", TFieldType::ftInteger);
    tabela_.FieldDefs().Add("TIPOIMPOSTO", TFieldType::ftInteger);
    tabela_.FieldDefs().Add("ALIQIMPOSTO", TFieldType::ftFloat);
    tabela_.CreateDataSet();
  }
  void Adicionar(const TLinha& linha) {
    tabela_.Append();
    tabela_.Fields(0).SetAsString(linha.Origem);
    const auto inteiro = [this](int campo, const std::optional<int64_t>& valor) {
      if (valor) tabela_.Fields(campo).SetAsLargeInt(*valor);
    };
    inteiro(1, linha.Chave);
    inteiro(2, linha.Operacao);
    inteiro(3, linha.Cfop);
    inteiro(4, linha.Tipo);
    if (linha.Aliquota) tabela_.Fields(5).SetAsFloat(*linha.Aliquota);
    tabela_.Post();
  }
  TChaveImposto::TCampos Campos() {
    return {tabela_.Fields(0), tabela_.Fields(1), tabela_.Fields(2),
            tabela_.Fields(3), tabela_.Fields(4), tabela_.Fields(5)};
  }
  std::string Texto() {
    std::string texto;
    for (int c = 0; c < 6; ++c) texto += tabela_.Fields(c).AsString();
    return texto;
  }
  // Compares the two rows as the detail lines do, and as their texts do.
  void Comparar(const TLinha& a, const TLinha& b, const char* caso) {
    tabela_.EmptyDataSet();
    Adicionar(a);
    Adicionar(b);
    tabela_.First();
    const TChaveImposto primeira = TChaveImposto::Ler(Campos());
    const std::string textoPrimeira = Texto();
    EXPECT_EQ(primeira.Texto(), textoPrimeira) << caso;
    tabela_.Next();
    const TChaveImposto segunda = TChaveImposto::Ler(Campos());
    EXPECT_EQ(segunda.MesmoTexto(primeira), Texto() == textoPrimeira) << caso;
    EXPECT_EQ(primeira.MesmoTexto(segunda), Texto() == textoPrimeira) << caso;
  }

  TnClientDataSetMem tabela_{"cdsImposto"};
};

struct TCaso {
  const char* Nome;
  TLinha A;
  TLinha B;
};

const std::vector<TCaso>& Casos() {
  static const std::vector<TCaso> casos = {
      {"same_row", {10, 1, 5102, 1, 18.0}, {10, 1, 5102, 1, 18.0}},
      {"other_kind", {10, 1, 5102, 1, 18.0}, {10, 1, 5102, 2, 18.0}},
      {"other_document", {10, 1, 5102, 1, 18.0}, {11, 1, 5102, 1, 18.0}},
      {"other_rate", {10, 1, 5102, 1, 18.0}, {10, 1, 5102, 1, 12.0}},
      {"longer_key", {9, 1, 5102, 1, 18.0}, {10, 1, 5102, 1, 18.0}},
      // "1" "2" "" "23" vs "12" "2" "" "3": other values, one text.
      {"key_and_kind_run_together", {1, 2, std::nullopt, 23, 7.0}, {12, 2, std::nullopt, 3, 7.0}},
      {"null_kind", {10, 1, 5102, std::nullopt, 18.0}, {10, 1, 5102, 1, 18.0}},
      {"null_rates", {10, 1, 5102, 1, std::nullopt}, {10, 1, 5102, 1, std::nullopt}},
      {"zero_and_negative_zero", {10, 1, 5102, 1, 0.0}, {10, 1, 5102, 1, -0.0}},
      // Rates that differ beyond the 15 digits of their texts.
      {"rates_of_one_text", {10, 1, 5102, 1, 0.1}, {10, 1, 5102, 1, std::nextafter(0.1, 1.0)}},
      {"negative_key", {-5, 1, 5102, 1, 18.0}, {15, 1, 5102, 1, 18.0}},
      {"other_operation", {10, 1, 5102, 1, 18.0}, {10, 2, 5102, 1, 18.0}},
  };
  return casos;
}

TEST_F(TaxKeyTest, ValuesCompareAsTheirTextsDo) {
  Criar(TFieldType::ftLargeint);
  for (const TCaso& caso : Casos()) Comparar(caso.A, caso.B, caso.Nome);
}

TEST_F(TaxKeyTest, AKeyOfAnotherKindComparesByText) {
  Criar(TFieldType::ftFloat);
  for (const TCaso& caso : Casos()) Comparar(caso.A, caso.B, caso.Nome);
}

class ComplementaryDocumentsTest : public ::testing::Test {
 protected:
  void Criar(TFieldType tipoChave) {
    tabela_.FieldDefs().Add("ORIGEM", TFieldType::ftString);
    tabela_.FieldDefs().Add("CHAVELCTOFIS", tipoChave);
    tabela_.FieldDefs().Add("CODIGOESTAB", TFieldType::ftInteger);
    tabela_.CreateDataSet();
    for (const auto& [origem, chave, estab] :
         std::vector<std::tuple<const char*, int, int>>{{"A", 10, 1}, {"B", 10, 2}, {"A", 7, 1}}) {
      tabela_.Append();
      tabela_.Fields(0).SetAsString(origem);
      tabela_.Fields(1).SetAsInteger(chave);
      tabela_.Fields(2).SetAsInteger(estab);
      tabela_.Post();
    }
    documentos_.Carregar(tabela_);
  }
  TnClientDataSet tabela_{"cdsComplementar"};
  TDocumentosComplementares documentos_;
};

TEST_F(ComplementaryDocumentsTest, KnowsTheDocumentsThatHaveEntries) {
  Criar(TFieldType::ftInteger);
  EXPECT_TRUE(documentos_.Tem(1, 10));
  EXPECT_TRUE(documentos_.Tem(2, 7));
  EXPECT_FALSE(documentos_.Tem(1, 8));
  EXPECT_FALSE(documentos_.Tem(1, 11));
  // A key the column cannot hold makes the range fail: it is left to the range.
  EXPECT_TRUE(documentos_.Tem(1, int64_t{1} << 40));
}

TEST_F(ComplementaryDocumentsTest, ColumnsOfOtherKindsHaveEveryKey) {
  Criar(TFieldType::ftString);
  EXPECT_TRUE(documentos_.Tem(1, 10));
  EXPECT_TRUE(documentos_.Tem(9, 99));
}

}  // namespace
}  // namespace nrw::plugin
