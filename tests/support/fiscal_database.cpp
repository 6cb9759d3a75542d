#include "support/fiscal_database.h"

#include <algorithm>
#include <map>

#include "support/pg_test_server.h"

namespace nrw::test_support {

void WriteFiscalFixture(IConnection& connection, const TSchemaLayout& layout) {
  CreateSchema(connection, layout);
  connection.ExecuteScript(R"sql(
insert into EMPRESA values (1, 'Empresa Teste Ltda', '11.222.333/0001-81');
insert into EMPRESA values (2, 'Outra Empresa S.A.', '11.444.777/0001-61');
insert into ESTAB values (1, 1, 'Matriz', 'Empresa Teste - São Paulo', 'SP', '11.222.333/0001-81');
insert into ESTAB values (1, 2, 'Filial BH', 'Empresa Teste - Belo Horizonte', 'MG', '11.222.333/0002-62');
insert into ESTAB values (1, 3, 'Filial Rio', 'Empresa Teste - Rio de Janeiro', 'RJ', '11.222.333/0003-43');
insert into ESTAB values (2, 1, 'Única', 'Outra Empresa', 'PR', '11.444.777/0001-61');
insert into PESSOA values (1, 1, 'Cliente Paulista', 'SP');
insert into PESSOA values (1, 2, 'Fornecedor Mineiro', 'MG');
insert into PESSOA values (1, 3, 'Foreign Buyer Inc.', 'EX');
insert into CFOP values (1102, 'Compra para comercialização', 'Compra');
insert into CFOP values (2102, 'Compra para comercialização', 'Compra');
insert into CFOP values (5102, 'Venda de mercadoria adquirida ou recebida de terceiros', 'Venda');
insert into CFOP values (5102001, 'Venda de mercadoria - desdobramento 001', 'Venda');
insert into CFOP values (5102002, 'Venda de mercadoria - desdobramento 002', 'Venda');
insert into CFOP values (5405, 'Venda de mercadoria com ST', 'Venda');
insert into CFOP values (6102, 'Venda de mercadoria adquirida ou recebida de terceiros', 'Venda');
insert into OPERACAOFIS values (1, 1, 'Venda');
insert into OPERACAOFIS values (1, 2, 'Compra');
insert into OPERACAOFIS values (2, 1, 'Venda');

insert into LCTOFISENT values (1, 1, 10, '2026-01-01', 501, 'NFE', '1', 2);
insert into LCTOFISENT values (1, 2, 11, '2026-01-31', 502, 'NFE', '1', 1);
insert into LCTOFISENT values (1, 1, 12, '2026-02-01', 503, 'NFE', '1', 2);
insert into LCTOFISENTIMPOSTO values (1, 10, 2102, 2, 1, 12, 1000, 1000, 120);
insert into LCTOFISENTIMPOSTO values (1, 10, 2102, 2, 2, 4, 1000, 1000, 40);
insert into LCTOFISENTIMPOSTO values (1, 11, 2102, 2, 1, 12, 500, 500, 60);
insert into LCTOFISENTIMPOSTO values (1, 12, 1102, 2, 1, 18, 700, 700, 126);

insert into LCTOFISSAI values (1, 1, 10, '2026-01-15', 9001, 'NFE', '1', 1);
insert into LCTOFISSAI values (1, 3, 20, '2026-01-20', 9002, 'NFE', '2', 3);
insert into LCTOFISSAI values (1, 1, 21, '2026-01-10', 9003, 'NF', '1', 2);
insert into LCTOFISSAI values (1, 1, 22, '2025-12-31', 8999, 'NFE', '1', 1);
insert into LCTOFISSAIIMPOSTO values (1, 10, 5102001, 1, 1, 18, 200, 200, 36);
insert into LCTOFISSAIIMPOSTO values (1, 10, 5102002, 1, 1, 18, 300, 300, 54);
insert into LCTOFISSAIIMPOSTO values (1, 20, 5405, 1, 1, 0, 100, 0, 0);
insert into LCTOFISSAIIMPOSTO values (1, 21, 6102, 1, 1, 12, 1000, 1000, 120);
insert into LCTOFISSAIIMPOSTO values (1, 21, 6102, 1, 1, 7, 1000, 500, 35);
insert into LCTOFISSAIIMPOSTO values (1, 22, 5102, 1, 1, 18, 50, 50, 9);

insert into SPEDFIS0460 values (1, 1, 'Complemento de ICMS');
insert into SPEDFIS0460 values (1, 2, 'Estorno de crédito');
insert into LCTOFISENTCOMPL values (1, 1, 10, 1, '2026-01-01', 2, 250, 12, 30, 2102, 12, 1);
insert into LCTOFISSAICOMPL values (1, 1, 10, 1, '2026-01-15', 1, 100.5, 18, 18.09, 5102001, 18, 2);
insert into LCTOFISSAICOMPL values (1, 3, 20, 1, '2026-01-20', 1, 40, 4, 1.6, 5405, 0, 1);
insert into LCTOFISSAICOMPL values (1, 1, 22, 1, '2025-12-31', 1, 10, 18, 1.8, 5102, 18, 1);

insert into LCTOFISSAI values (2, 1, 10, '2026-01-15', 1, 'NFE', '1', 1);
insert into LCTOFISSAIIMPOSTO values (2, 10, 5102, 1, 1, 18, 999, 999, 179.82);
)sql");
}

std::string BackendName(TBackend backend) {
  switch (backend) {
    case TBackend::SQLite:
      return "sqlite";
    case TBackend::PostgreSQL:
      return "postgresql";
    case TBackend::PostgreSQLPartitioned:
      return "postgresql_particionado";
  }
  return "?";
}

std::string FixtureDatabase(TBackend backend, const std::string& name,
                            const std::function<void(IConnection&, const TSchemaLayout&)>& write) {
  if (backend == TBackend::SQLite) {
    static TTempDir dir;
    static std::map<std::string, std::string> written;
    auto [found, inserted] = written.try_emplace(name, dir.File(name + ".sqlite"));
    if (inserted) {
      const auto connection = OpenConnection(found->second, false);
      write(*connection, {});
    }
    return found->second;
  }
  const TSchemaLayout layout{.Partitioned = backend == TBackend::PostgreSQLPartitioned};
  return PgTestServer::Instance().SharedDatabase(
      name + (layout.Partitioned ? "_part" : "_comum"), [&](const std::string& url) {
        const auto connection = OpenConnection(url, false);
        write(*connection, layout);
      });
}

std::vector<std::string> FieldNames(const TDataSet& dataset) {
  std::vector<std::string> names;
  for (int i = 0; i < dataset.FieldCount(); ++i) names.push_back(dataset.Fields(i).FieldName());
  return names;
}

std::vector<std::string> RowsAsText(TDataSet& dataset) {
  std::vector<std::string> rows;
  for (dataset.First(); !dataset.Eof(); dataset.Next()) {
    std::string row;
    for (int i = 0; i < dataset.FieldCount(); ++i) {
      if (i > 0) row += "|";
      row += dataset.Fields(i).AsString();
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace nrw::test_support
