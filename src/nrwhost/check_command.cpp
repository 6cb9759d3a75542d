#include "nrwhost/check_command.h"

#include <fmt/format.h>

#include <vector>

#include "nrw/book/book_check.h"
#include "nrw/book/tax_kinds.h"
#include "nrwhost/database_session.h"
#include "nrwhost/database_target.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

void PrintFindings(const std::vector<TBookFinding>& findings, std::ostream& out) {
  int number = 0;
  for (const TBookFinding& finding : findings) {
    out << fmt::format("  {}. {}: {}\n", ++number, finding.Subject, finding.Problem);
    if (finding.Examples.empty()) continue;
    out << "     por exemplo:\n";
    for (const std::string& example : finding.Examples) out << "       " << example << '\n';
  }
}

std::string ProblemsText(size_t count) {
  return count == 1 ? "1 problema" : fmt::format("{} problemas", count);
}

}  // namespace

bool RunCheck(const TCheckOptions& options, std::ostream& out) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  const TDatabaseSession database(options.Database, true);
  IConnection& connection = database.Connection();
  const std::string shown = ShownTarget(options.Database);
  out << fmt::format("Verificação de {} para o relatório\n\n", shown);

  const TBookStructure structure =
      AsUsageUnlessChanged([&] { return CheckBookStructure(connection); });
  if (structure.Empty) {
    out << fmt::format(
        "O banco não tem nenhuma das {} tabelas que o relatório lê: crie-as com nrwhost init "
        "--db {} e carregue os dados (veja o dicionário de dados, docs/dados.md).\n",
        structure.Tables, shown);
    return false;
  }
  if (!structure.Findings.empty()) {
    out << fmt::format("Tabelas e colunas: {} em {} tabelas e {} colunas:\n",
                       ProblemsText(structure.Findings.size()), structure.Tables,
                       structure.Columns);
    PrintFindings(structure.Findings, out);
    out << "\nOs dados serão verificados depois que as tabelas e colunas estiverem certas.\n"
           "O banco não está pronto para o relatório (veja docs/dados.md).\n";
    return false;
  }
  out << fmt::format("Tabelas e colunas: as {} tabelas e {} colunas estão presentes.\n",
                     structure.Tables, structure.Columns);
  if (!connection.TableExists(kTaxKindTable)) {
    out << "Tipos de imposto: a tabela IMPOSTO não existe; o relatório chama cada tipo pelo "
           "código (\"Imposto: 1\"), e o diálogo aceita qualquer código (veja docs/dados.md).\n";
  }

  const std::vector<TBookFinding> findings =
      AsUsageUnlessChanged([&] { return CheckBookData(connection); });
  if (findings.empty()) {
    out << "Dados: nenhum problema.\n\nO banco está pronto para o relatório.\n";
    return true;
  }
  out << fmt::format("Dados: {}:\n", ProblemsText(findings.size()));
  PrintFindings(findings, out);
  out << "\nO banco não está pronto para o relatório: corrija os problemas acima (veja "
         "docs/dados.md).\n";
  return false;
}

}  // namespace nrw::nrwhost
