// The provider set-up and binding, the complementary entries, the cached positions, the sort
// orders, and ranges and key searches on both table kinds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report_access.h"
#include "report_harness.h"

namespace nrw::plugin {
namespace {

using ::testing::HasSubstr;

// One report object driven step by step over a fixture database.
class Acquisition : public ::testing::Test {
 protected:
  void Abrir(const std::map<std::string, std::string>& dialogo, bool fireDAC = false) {
    conexao_ = std::make_unique<ConexaoDeTeste>(base, fireDAC);
    relatorio_ = std::make_unique<RelatorioDeTeste>();
    for (const auto& [k, v] : dialogo) relatorio_->Dialogo(k, v);
    objeto_ = std::make_unique<TnFisORTotalImpostoNatureza>(relatorio_->Report());
    acesso_ = std::make_unique<TnFisORTotalImpostoNaturezaTeste>(*objeto_);
    acesso_->LerParametros();
    acesso_->CriarProvedor();
  }
  void Empresa(int codigo) {
    acesso_->FCodigoEmpresa() = codigo;
    acesso_->AbrirDadosEmpresa();
    acesso_->OrdenarDocumentos();
  }
  TnFisORTotalImpostoNaturezaTeste& A() { return *acesso_; }
  void TearDown() override {
    acesso_.reset();
    objeto_.reset();
    relatorio_.reset();
    conexao_.reset();
  }

  BaseFiscal base;
  std::unique_ptr<ConexaoDeTeste> conexao_;
  std::unique_ptr<RelatorioDeTeste> relatorio_;
  std::unique_ptr<TnFisORTotalImpostoNatureza> objeto_;
  std::unique_ptr<TnFisORTotalImpostoNaturezaTeste> acesso_;
};

const std::map<std::string, std::string> kAno = {{"pDataInicial", "01/01/2026"},
                                                 {"pDataFinal", "31/12/2026"}};

std::map<std::string, std::string> Com(std::map<std::string, std::string> extra) {
  auto d = kAno;
  for (auto& [k, v] : extra) d[k] = v;
  return d;
}

TEST_F(Acquisition, StatementHasTheEstablishmentFilterOnlyWhenOneIsSelected) {
  for (const char* selecao : {"", "   "}) {
    Abrir(Com({{"pCodigoEstab", selecao}}));
    Empresa(1);
    const std::string& sql = A().cdsComplementar()->CommandText();
    EXPECT_EQ(sql.find("C.CODIGOESTAB in"), std::string::npos) << sql;
    EXPECT_THAT(sql, HasSubstr("and C.DATALCTOFIS between :pDataInicial and :pDataFinal  UNION "
                               "ALL  select  cast('B' as varchar(1)) ORIGEM,"));
    EXPECT_TRUE(sql.ends_with(":pDataFinal")) << sql;
    TearDown();
  }
  Abrir(Com({{"pCodigoEstab", " 1,3 "}}));
  Empresa(1);
  const std::string& sql = A().cdsComplementar()->CommandText();
  const size_t uniao = sql.find("  UNION ALL  ");
  ASSERT_NE(uniao, std::string::npos);
  // Both selects carry the same filter, right after their period condition.
  const std::string entradas = sql.substr(0, uniao);
  const std::string saidas = sql.substr(uniao);
  const std::string filtro = entradas.substr(entradas.find(":pDataFinal") + 11);
  EXPECT_THAT(filtro, HasSubstr("C.CODIGOESTAB"));
  EXPECT_TRUE(filtro.starts_with(" and ")) << filtro;
  EXPECT_TRUE(saidas.ends_with(":pDataFinal" + filtro)) << sql;
}

TEST_F(Acquisition, ASecondCompanyRefreshesTheSameDatasetAndKeepsTheFieldMap) {
  base.Empresa(2, "Dois").Obs(1, "Outra", 2);
  base.Complementar(Mov::Entrada, {.chave = 1, .seq = 5});
  base.Complementar(Mov::Entrada, {.chave = 1, .seq = 9, .empresa = 2});
  Abrir(Com({{"pCodigoEstab", "1"}}));
  Empresa(1);
  const TnClientDataSet* primeiro = A().cdsComplementar().get();
  const TField* seq = A().FMapComplementar()->SEQ;
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->AsInteger(), 5);
  const std::string sql = primeiro->CommandText();
  Empresa(2);
  EXPECT_EQ(A().cdsComplementar().get(), primeiro);
  EXPECT_EQ(A().FMapComplementar()->SEQ, seq);
  EXPECT_EQ(seq->AsInteger(), 9);
  EXPECT_EQ(primeiro->CommandText(), sql);
  EXPECT_EQ(A().cdsComplementar()->IndexFieldNames(),
            "ORIGEM;CODIGOESTAB;CHAVELCTOFIS;CODIGOOPERACAOFIS;ALIQCOMPL");
}

struct CasoMovimento {
  const char* tipo;
  int entrada;
  int saida;
};

class Movements : public Acquisition, public ::testing::WithParamInterface<CasoMovimento> {};

TEST_P(Movements, SelectTheProviderMovements) {
  Abrir(Com({{"pTipoMovimento", GetParam().tipo}}));
  EXPECT_EQ(A().FDM()->Param("pEntrada").AsInteger(), GetParam().entrada);
  EXPECT_EQ(A().FDM()->Param("pSaida").AsInteger(), GetParam().saida);
  EXPECT_EQ(A().FDM()->Param("pTipoTotal").AsString(), "4");
  EXPECT_EQ(A().FDM()->Param("pDataFinal").AsDate(), EncodeDate(2026, 12, 31));
}

INSTANTIATE_TEST_SUITE_P(Cases, Movements,
                         ::testing::Values(CasoMovimento{"1", 1, 0}, CasoMovimento{"2", 0, 1},
                                           CasoMovimento{"1,2", 1, 1}, CasoMovimento{"", 0, 0},
                                           CasoMovimento{"X", 0, 0}));

// Every row of the table from first to last, each as its fields' texts joined by '/'.
std::vector<std::string> Linhas(TDataSet& tabela, std::initializer_list<const char*> campos) {
  std::vector<std::string> linhas;
  for (tabela.First(); !tabela.Eof(); tabela.Next()) {
    std::string linha;
    for (const char* campo : campos) {
      if (!linha.empty()) linha += '/';
      linha += tabela.FieldByName(campo).AsString();
    }
    linhas.push_back(linha);
  }
  return linhas;
}

struct CasoOrdem {
  const char* operacao;
  const char* quebra;
  std::vector<std::string> linhas;  // ORIGEM/CODIGOOPERACAOFIS/CODIGOESTAB/CODIGOCFOP
};

class TotalsOrder : public Acquisition, public ::testing::WithParamInterface<CasoOrdem> {};

// Totals whose order differs for each break: two origins, two operations, two
// establishments, four CFOPs.
TEST_P(TotalsOrder, RowsComeOutByOriginThenTheBreaks) {
  base.Estab(2, "Filial", "Empresa Teste Filial", "MG");
  base.Operacao(2, "Transferência");
  base.Nota(Mov::Saida, {.chave = 1, .cfop = 5102, .valor = 10, .estab = 1, .operacao = 2});
  base.Nota(Mov::Saida, {.chave = 2, .cfop = 5101, .valor = 10, .estab = 2, .operacao = 1});
  base.Nota(Mov::Saida, {.chave = 3, .cfop = 5405, .valor = 10, .estab = 1, .operacao = 1});
  base.Nota(Mov::Entrada, {.chave = 4, .cfop = 1102, .valor = 10, .estab = 1, .operacao = 1});
  Abrir(Com({{"pQuebraInicialPorOperacao", GetParam().operacao}, {"pQuebra", GetParam().quebra}}));
  Empresa(1);
  EXPECT_EQ(Linhas(*A().cdsTotal(), {"ORIGEM", "CODIGOOPERACAOFIS", "CODIGOESTAB", "CODIGOCFOP"}),
            GetParam().linhas);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TotalsOrder,
    ::testing::Values(
        // By CFOP, then establishment.
        CasoOrdem{"0", "1", {"A/1/1/1102", "B/1/2/5101", "B/2/1/5102", "B/1/1/5405"}},
        // By establishment, then CFOP.
        CasoOrdem{"0", "2", {"A/1/1/1102", "B/2/1/5102", "B/1/1/5405", "B/1/2/5101"}},
        // By operation first, then CFOP and establishment.
        CasoOrdem{"1", "1", {"A/1/1/1102", "B/1/2/5101", "B/1/1/5405", "B/2/1/5102"}},
        // By operation first, then establishment and CFOP.
        CasoOrdem{"1", "2", {"A/1/1/1102", "B/1/1/5405", "B/1/2/5101", "B/2/1/5102"}}));

struct CasoOrdenar {
  const char* ordenar;
  // CHAVELCTOFIS/ALIQIMPOSTO of the tax rows; "*" for a rate whose rows may come in any order.
  std::vector<std::string> linhas;
};

class TaxRowOrder : public Acquisition, public ::testing::WithParamInterface<CasoOrdenar> {
 protected:
  // Exit documents of one CFOP and operation whose number, date and key orders all differ,
  // one of them with two rates, and an entry.
  void Documentos() {
    base.Estab(2, "Filial", "Empresa Teste Filial", "MG");
    Documento(Mov::Saida, {.chave = 1, .estab = 2, .data = "2026-01-20", .numero = 30}, {18});
    Documento(Mov::Saida, {.chave = 2, .estab = 1, .data = "2026-01-25", .numero = 10}, {12, 7});
    Documento(Mov::Saida, {.chave = 3, .estab = 1, .data = "2026-01-05", .numero = 20}, {18});
    Documento(Mov::Entrada, {.chave = 9, .estab = 2, .data = "2026-01-30", .numero = 1}, {18});
  }
  void Documento(Mov mov, const Doc& doc, std::initializer_list<double> aliquotas) {
    base.Documento(mov, doc);
    for (const double aliquota : aliquotas) {
      base.Imposto(mov, {.chave = doc.chave,
                         .cfop = mov == Mov::Saida ? 5102 : 1102,
                         .contabil = 100,
                         .base = 100,
                         .imposto = aliquota,
                         .aliquota = aliquota});
    }
  }
};

TEST_P(TaxRowOrder, TaxRowsComeOutInTheOrderTheDialogAsks) {
  Documentos();
  Abrir(Com({{"pOrdenar", GetParam().ordenar}}));
  Empresa(1);
  const std::vector<std::string> linhas =
      Linhas(*A().cdsImposto(), {"CHAVELCTOFIS", "ALIQIMPOSTO"});
  ASSERT_EQ(linhas.size(), GetParam().linhas.size()) << ::testing::PrintToString(linhas);
  for (size_t i = 0; i < linhas.size(); ++i) {
    const std::string& esperada = GetParam().linhas[i];
    const bool qualquer = esperada.ends_with("/*");
    const std::string atual =
        qualquer ? linhas[i].substr(0, linhas[i].find('/')) + "/*" : linhas[i];
    EXPECT_EQ(atual, esperada) << "row " << i << " of " << ::testing::PrintToString(linhas);
  }
  // Documents: by origin, establishment and key, whatever the dialog asks.
  EXPECT_EQ(Linhas(*A().cdsDocFiscal(), {"ORIGEM", "CODIGOESTAB", "CHAVELCTOFIS"}),
            (std::vector<std::string>{"A/2/9", "B/1/2", "B/1/3", "B/2/1"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, TaxRowOrder,
                         ::testing::Values(
                             // By document number.
                             CasoOrdenar{"0", {"9/18", "2/*", "2/*", "3/18", "1/18"}},
                             // By date, then key and rate.
                             CasoOrdenar{"1", {"9/18", "3/18", "1/18", "2/7", "2/12"}},
                             // By key and rate.
                             CasoOrdenar{"2", {"9/18", "1/18", "2/7", "2/12", "3/18"}},
                             // Any other choice: by document number.
                             CasoOrdenar{"3", {"9/18", "2/*", "2/*", "3/18", "1/18"}}));

TEST_F(Acquisition, AnEmptyTotalsTableKeepsThePreviousPositions) {
  base.Empresa(2, "Sem movimento");
  base.Documento(Mov::Saida, {.chave = 1});
  base.Imposto(Mov::Saida, {.chave = 1, .cfop = 5102, .contabil = 1, .base = 1});
  Abrir(Com({{"pModelo", "2"}}));
  Empresa(1);
  A().CarregarIndicesCampos();
  EXPECT_EQ(A().ixTOT_CODIGOCFOP(), A().cdsTotal()->FieldByName("CODIGOCFOP").Index());
  A().ixTOT_CODIGOCFOP() = -7;
  Empresa(2);
  ASSERT_TRUE(A().cdsTotal()->IsEmpty());
  // The drivers load positions only for a company with totals, and print nothing.
  A().ImprimirModeloResumido();
  A().ImprimirModeloDetalhado();
  EXPECT_EQ(A().ixTOT_CODIGOCFOP(), -7);
}

TEST_F(Acquisition, AMissingColumnRaisesTheFieldNotFoundError) {
  Abrir(kAno);
  Empresa(1);
  A().cdsFilial()->Close();
  A().cdsFilial()->FieldDefs().Clear();
  A().cdsFilial()->FieldDefs().Add("CODIGOESTAB", TFieldType::ftInteger);
  A().cdsFilial()->CreateDataSet();
  try {
    A().CarregarIndicesCampos();
    FAIL() << "no exception";
  } catch (const EDatabaseError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("APELIDOESTAB"));
  }
}

// Ranges and document searches answer the same on both table kinds.
class RangesAndKeys : public Acquisition, public ::testing::WithParamInterface<bool> {};

TEST_P(RangesAndKeys, FindDocumentsWithinTheRange) {
  base.Estab(2, "Filial", "Filial Dois");
  base.Documento(Mov::Entrada, {.chave = 1, .estab = 1});
  base.Documento(Mov::Entrada, {.chave = 2, .estab = 2});
  base.Documento(Mov::Saida, {.chave = 1, .estab = 1});
  for (const auto mov : {Mov::Entrada, Mov::Saida}) {
    for (int chave : {1, 2}) {
      base.Imposto(mov, {.chave = chave, .cfop = mov == Mov::Entrada ? 1102 : 5102, .contabil = 1});
    }
  }
  Abrir(kAno, GetParam());
  Empresa(1);
  TDataSet& documentos = *A().cdsDocFiscal();
  EXPECT_TRUE(A().LocalizarChave("A", 1, 1.0));
  EXPECT_TRUE(A().LocalizarChave("A", 2, 2.0));
  EXPECT_TRUE(A().LocalizarChave("B", 1, 1.0));
  EXPECT_FALSE(A().LocalizarChave("B", 2, 2.0));
  EXPECT_FALSE(A().LocalizarChave("A", 1, 2.0)) << "key of another establishment";

  A().DefinirFaixa(documentos, {"A", 1}, {"A", 1});
  EXPECT_EQ(documentos.RecordCount(), 1);
  EXPECT_TRUE(A().LocalizarChave("A", 1, 1.0));
  EXPECT_FALSE(A().LocalizarChave("A", 2, 2.0)) << "outside the range";
  A().CancelarFaixa(documentos);
  EXPECT_EQ(documentos.RecordCount(), 3);
  // The other kind's operations are refused: each method calls only its own kind.
  if (GetParam()) {
    EXPECT_THROW(CDSM(&documentos), EInvalidCast);
  } else {
    EXPECT_THROW(FDTSQLite(&documentos), EInvalidCast);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RangesAndKeys, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "firedac" : "mem"; });

}  // namespace
}  // namespace nrw::plugin
