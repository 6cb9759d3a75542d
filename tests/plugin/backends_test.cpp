// The report end to end on every back end: a demo book of three companies in a SQLite file and
// copied into the test PostgreSQL server (common layout, partitioned layout, and read by a role
// that may only SELECT); each case of layouts and options gives the same call log and the same
// text on all of them. And a run reads one snapshot: rows another connection commits while it
// runs do not reach its pages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "demo/demo_database.h"
#include "nrw/book/book_copy.h"
#include "nrw/data/connection.h"
#include "nrw/data/postgresql_connection.h"
#include "report_harness.h"
#include "support/pg_test_server.h"
#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::plugin {
namespace {

using nrw::test_support::PgTestServer;
using nrw::test_support::ReadFile;

constexpr demo::TDemoOptions kLivro{.Rows = 1500, .Seed = 7};
constexpr const char* kLeitor = "nrw_leitor";

// The demo book as a SQLite file, written once per test program.
const std::string& LivroSQLite() {
  static const nrw::test_support::ScratchDir pasta;
  static const std::string caminho = [] {
    const std::string arquivo = pasta.File("livro.sqlite");
    demo::GerarBancoDemo(arquivo, kLivro);
    return arquivo;
  }();
  return caminho;
}

void CopiarLivro(const std::string& url, const TSchemaLayout& layout) {
  const auto origem = OpenConnection(LivroSQLite(), true);
  const auto destino = OpenConnection(url, false);
  CopyBook(*origem, dynamic_cast<TPostgreSQLConnection&>(*destino), layout);
}

enum class Servidor { Comum, Particionado, SomenteLeitura };

// The book on the server: built once per server and shared by the test programs.
std::string LivroNoServidor(Servidor servidor) {
  PgTestServer& pg = PgTestServer::Instance();
  switch (servidor) {
    case Servidor::Comum:
      return pg.SharedDatabase("e2e_livro_comum",
                               [](const std::string& url) { CopiarLivro(url, {}); });
    case Servidor::Particionado:
      return pg.SharedDatabase("e2e_livro_particionado", [](const std::string& url) {
        CopiarLivro(url, {.Partitioned = true});
      });
    case Servidor::SomenteLeitura:
      pg.SharedDatabase("e2e_livro_leitura", [](const std::string& url) {
        CopiarLivro(url, {});
        // A role that may read the tables and nothing else: no temporary tables, no DDL.
        OpenConnection(url, false)
            ->ExecuteScript(
                std::string("do $$ begin create role ") + kLeitor +
                " login; exception when duplicate_object or unique_violation then null; end $$;"
                "revoke all on schema public from public;"
                "grant usage on schema public to " +
                kLeitor +
                ";"
                "grant select on all tables in schema public to " +
                kLeitor +
                ";"
                "do $$ begin execute format('revoke temporary on database %I from "
                "public', current_database()); end $$;");
      });
      return pg.Url("e2e_livro_leitura", kLeitor);
  }
  return {};
}

struct CasoRelatorio {
  const char* nome;
  std::map<std::string, std::string> dialogo;
  bool fireDAC = false;
};

std::vector<CasoRelatorio> Casos() {
  return {
      {"detalhado", {{"pModelo", "1"}}},
      {"detalhado_por_estabelecimento", {{"pModelo", "1"}, {"pQuebra", "2"}}},
      {"detalhado_ordem_data", {{"pModelo", "1"}, {"pOrdenar", "1"}}},
      {"detalhado_ordem_chave", {{"pModelo", "1"}, {"pOrdenar", "2"}}, true},
      {"detalhado_por_operacao", {{"pModelo", "1"}, {"pQuebraInicialPorOperacao", "1"}}},
      {"detalhado_por_movimento", {{"pModelo", "1"}, {"pQuebraPorMovimento", "1"}}},
      {"detalhado_saidas_cfop",
       {{"pModelo", "1"}, {"pTipoMovimento", "2"}, {"pCodigoCFOP", "5102,6102"}}},
      {"detalhado_estabelecimentos", {{"pModelo", "1"}, {"pCodigoEstab", "1-2"}}, true},
      {"resumido", {{"pModelo", "2"}}},
      {"resumido_por_estabelecimento", {{"pModelo", "2"}, {"pQuebra", "2"}}},
      {"resumido_estado", {{"pModelo", "2"}, {"pDetalharNoEstado", "1"}}},
      {"resumido_estado_aliquota",
       {{"pModelo", "2"}, {"pDetalharNoEstado", "1"}, {"pDetalharNoMunicipio", "1"}}},
      {"resumido_totalizacao_1", {{"pModelo", "2"}, {"pTipoTotal", "1"}}},
      {"resumido_totalizacao_2", {{"pModelo", "2"}, {"pTipoTotal", "2"}}, true},
      {"resumido_entradas_bimestre",
       {{"pModelo", "2"},
        {"pTipoMovimento", "1"},
        {"pDataInicial", "01/02/2026"},
        {"pDataFinal", "31/03/2026"}}},
      {"resumido_por_operacao_e_movimento",
       {{"pModelo", "2"}, {"pQuebraInicialPorOperacao", "1"}, {"pQuebraPorMovimento", "1"}}},
  };
}

struct Saida {
  Execucao execucao;
  std::string texto;
};

Saida Executar(const std::string& banco, const CasoRelatorio& caso) {
  const nrw::test_support::ScratchDir pasta;
  auto dialogo = caso.dialogo;
  dialogo.try_emplace("pDataInicial", "01/01/2026");
  dialogo.try_emplace("pDataFinal", "30/06/2026");
  const auto texto = pasta / "relatorio.txt";
  Saida saida;
  saida.execucao = ExecutarRelatorio(
      banco,
      {.dialogo = dialogo, .empresas = {1, 2, 3}, .fireDAC = caso.fireDAC, .saidas = {texto}});
  saida.texto = ReadFile(texto);
  return saida;
}

class OnEveryBackend : public ::testing::TestWithParam<CasoRelatorio> {};

TEST_P(OnEveryBackend, GivesTheSameCallLogAndText) {
  const Saida sqlite = Executar(LivroSQLite(), GetParam());
  ASSERT_GT(sqlite.execucao.linhas.size(), 10u) << "the case prints lines";
  for (const auto& [nome, servidor] :
       {std::pair{"comum", Servidor::Comum}, std::pair{"particionado", Servidor::Particionado},
        std::pair{"somente_leitura", Servidor::SomenteLeitura}}) {
    SCOPED_TRACE(nome);
    const Saida pg = Executar(LivroNoServidor(servidor), GetParam());
    EXPECT_EQ(pg.execucao.linhas, sqlite.execucao.linhas);
    EXPECT_TRUE(pg.execucao.trace == sqlite.execucao.trace) << "the call logs differ";
    EXPECT_EQ(pg.texto, sqlite.texto);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OnEveryBackend, ::testing::ValuesIn(Casos()),
                         [](const auto& info) { return std::string(info.param.nome); });

// A book of its own on the server, which the test may change.
std::string LivroProprio() {
  PgTestServer& pg = PgTestServer::Instance();
  const std::string url = pg.Url(pg.NewDatabase("e2e_proprio"));
  CopiarLivro(url, {});
  return url;
}

TEST(Snapshot, RowsCommittedDuringARunDoNotReachItsPages) {
  const CasoRelatorio caso{"resumido", {{"pModelo", "2"}}};
  const std::string url = LivroProprio();
  const Saida antes = Executar(url, caso);

  // After the first company, another connection books a large exit for the last company.
  const auto escritor = OpenConnection(url, false);
  int chamadas = 0;
  const auto inserir = [&](int, int) {
    if (++chamadas != 1) return;
    escritor->ExecuteScript(
        "insert into LCTOFISSAI values (3, 1, 999001, '2026-03-10', 777, 'NFE', '1', 1);"
        "insert into LCTOFISSAIIMPOSTO values (3, 999001, 5102, 4, 1, 18, 123456.78, 123456.78, "
        "22222.22);");
  };
  const nrw::test_support::ScratchDir pasta;
  auto dialogo = caso.dialogo;
  dialogo["pDataInicial"] = "01/01/2026";
  dialogo["pDataFinal"] = "30/06/2026";
  const Execucao durante =
      ExecutarRelatorio(url, {.dialogo = dialogo, .empresas = {1, 2, 3}, .aoProgredir = inserir});
  ASSERT_GE(chamadas, 1);
  EXPECT_EQ(durante.linhas, antes.execucao.linhas);

  const Saida depois = Executar(url, caso);
  EXPECT_NE(depois.execucao.linhas, antes.execucao.linhas) << "a new run sees the new rows";
}

}  // namespace
}  // namespace nrw::plugin
