// The embedded copy of schema.sql is kept equal to the file by a test (tests/provider), which
// names the file to copy when they differ.

#include "data/schema.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "data/connection.h"
#include "rtl/exceptions.h"

namespace nrw {

namespace {

// clang-format off
constexpr std::string_view kSchemaSql = R"sql(-- Input database of the fiscal reports.
--
-- Companies, their establishments and persons, the shared CFOP table, fiscal operations, the
-- entry (ENT) and exit (SAI) documents with their tax rows and complementary entries, and the
-- observation codes of the complementary entries. Codes, keys, document numbers and SEQ are
-- integers; amounts are DECIMAL(18,2) and rates DECIMAL(9,4); dates are DATE (ISO text
-- YYYY-MM-DD in SQLite). Only the keys, the establishment and the date of a document or
-- complementary entry are required; every other column accepts NULL.
--
-- The text is plain SQL that SQLite and PostgreSQL both accept.

CREATE TABLE EMPRESA (
  CODIGOEMPRESA INTEGER NOT NULL PRIMARY KEY,
  NOMEEMPRESA VARCHAR(100),
  CNPJ VARCHAR(18)
);

CREATE TABLE ESTAB (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOESTAB INTEGER NOT NULL,
  APELIDOESTAB VARCHAR(30),
  NOMEESTAB VARCHAR(100),
  SIGLAESTADO CHAR(2),
  CNPJ VARCHAR(18),
  PRIMARY KEY (CODIGOEMPRESA, CODIGOESTAB)
);

CREATE TABLE PESSOA (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOPESSOA INTEGER NOT NULL,
  NOMEPESSOA VARCHAR(100),
  SIGLAESTADO CHAR(2),
  PRIMARY KEY (CODIGOEMPRESA, CODIGOPESSOA)
);

-- Shared by all companies: 4-digit base codes and 7-digit breakdowns (base code + suffix).
CREATE TABLE CFOP (
  CODIGOCFOP INTEGER NOT NULL PRIMARY KEY,
  DESCRCFOP VARCHAR(500),
  FINALIDADE VARCHAR(60)
);

CREATE TABLE OPERACAOFIS (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOOPERACAOFIS INTEGER NOT NULL,
  DESCROPERACAOFIS VARCHAR(100),
  PRIMARY KEY (CODIGOEMPRESA, CODIGOOPERACAOFIS)
);

-- Entry documents; the key is unique per company.
CREATE TABLE LCTOFISENT (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOESTAB INTEGER NOT NULL,
  CHAVELCTOFISENT INTEGER NOT NULL,
  DATALCTOFIS DATE NOT NULL,
  NUMERONF INTEGER,
  ESPECIENF VARCHAR(10),
  SERIENF VARCHAR(5),
  CODIGOPESSOA INTEGER,
  PRIMARY KEY (CODIGOEMPRESA, CHAVELCTOFISENT)
);
CREATE INDEX LCTOFISENT_DATA ON LCTOFISENT (CODIGOEMPRESA, DATALCTOFIS);

-- Exit documents; the key is unique per company.
CREATE TABLE LCTOFISSAI (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOESTAB INTEGER NOT NULL,
  CHAVELCTOFISSAI INTEGER NOT NULL,
  DATALCTOFIS DATE NOT NULL,
  NUMERONF INTEGER,
  ESPECIENF VARCHAR(10),
  SERIENF VARCHAR(5),
  CODIGOPESSOA INTEGER,
  PRIMARY KEY (CODIGOEMPRESA, CHAVELCTOFISSAI)
);
CREATE INDEX LCTOFISSAI_DATA ON LCTOFISSAI (CODIGOEMPRESA, DATALCTOFIS);

-- Tax rows of the entry documents: one or more per document.
CREATE TABLE LCTOFISENTIMPOSTO (
  CODIGOEMPRESA INTEGER NOT NULL,
  CHAVELCTOFISENT INTEGER NOT NULL,
  CODIGOCFOP INTEGER,
  CODIGOOPERACAOFIS INTEGER,
  TIPOIMPOSTO INTEGER,
  ALIQIMPOSTO DECIMAL(9,4),
  VALORCONTABIL DECIMAL(18,2),
  BASEIMPOSTO DECIMAL(18,2),
  VALORIMPOSTO DECIMAL(18,2)
);
CREATE INDEX LCTOFISENTIMPOSTO_CHAVE ON LCTOFISENTIMPOSTO (CODIGOEMPRESA, CHAVELCTOFISENT);

-- Tax rows of the exit documents: one or more per document.
CREATE TABLE LCTOFISSAIIMPOSTO (
  CODIGOEMPRESA INTEGER NOT NULL,
  CHAVELCTOFISSAI INTEGER NOT NULL,
  CODIGOCFOP INTEGER,
  CODIGOOPERACAOFIS INTEGER,
  TIPOIMPOSTO INTEGER,
  ALIQIMPOSTO DECIMAL(9,4),
  VALORCONTABIL DECIMAL(18,2),
  BASEIMPOSTO DECIMAL(18,2),
  VALORIMPOSTO DECIMAL(18,2)
);
CREATE INDEX LCTOFISSAIIMPOSTO_CHAVE ON LCTOFISSAIIMPOSTO (CODIGOEMPRESA, CHAVELCTOFISSAI);

-- Observation codes of the complementary entries.
CREATE TABLE SPEDFIS0460 (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOOBS INTEGER NOT NULL,
  DESCROBS VARCHAR(255),
  PRIMARY KEY (CODIGOEMPRESA, CODIGOOBS)
);

-- Complementary entries of the entry documents.
CREATE TABLE LCTOFISENTCOMPL (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOESTAB INTEGER NOT NULL,
  CHAVELCTOFISENT INTEGER NOT NULL,
  SEQ INTEGER NOT NULL,
  DATALCTOFIS DATE NOT NULL,
  CODIGOOPERACAOFIS INTEGER,
  BASECALCULOCOMPL DECIMAL(18,2),
  ALIQCOMPL DECIMAL(9,4),
  VALORCOMPL DECIMAL(18,2),
  CODIGOCFOP INTEGER,
  ALIQIMPOSTO DECIMAL(9,4),
  CODIGOOBS INTEGER,
  PRIMARY KEY (CODIGOEMPRESA, CHAVELCTOFISENT, SEQ)
);
CREATE INDEX LCTOFISENTCOMPL_DATA ON LCTOFISENTCOMPL (CODIGOEMPRESA, DATALCTOFIS);

-- Complementary entries of the exit documents.
CREATE TABLE LCTOFISSAICOMPL (
  CODIGOEMPRESA INTEGER NOT NULL,
  CODIGOESTAB INTEGER NOT NULL,
  CHAVELCTOFISSAI INTEGER NOT NULL,
  SEQ INTEGER NOT NULL,
  DATALCTOFIS DATE NOT NULL,
  CODIGOOPERACAOFIS INTEGER,
  BASECALCULOCOMPL DECIMAL(18,2),
  ALIQCOMPL DECIMAL(9,4),
  VALORCOMPL DECIMAL(18,2),
  CODIGOCFOP INTEGER,
  ALIQIMPOSTO DECIMAL(9,4),
  CODIGOOBS INTEGER,
  PRIMARY KEY (CODIGOEMPRESA, CHAVELCTOFISSAI, SEQ)
);
CREATE INDEX LCTOFISSAICOMPL_DATA ON LCTOFISSAICOMPL (CODIGOEMPRESA, DATALCTOFIS);
)sql";
// clang-format on

}  // namespace

std::string_view SchemaSQL() {
  return kSchemaSql;
}

std::vector<std::string> SchemaTables() {
  // Each table statement starts a line with "CREATE TABLE <name> (".
  constexpr std::string_view kCreate = "\nCREATE TABLE ";
  std::vector<std::string> tables;
  size_t pos = kSchemaSql.find(kCreate);
  while (pos != std::string_view::npos) {
    const size_t start = pos + kCreate.size();
    const size_t end = kSchemaSql.find_first_of(" (", start);
    tables.emplace_back(kSchemaSql.substr(start, end - start));
    pos = kSchemaSql.find(kCreate, end);
  }
  return tables;
}

void CreateSchema(IConnection& connection) {
  std::vector<std::string> existing;
  for (const auto& table : SchemaTables()) {
    if (connection.TableExists(table)) existing.push_back(table);
  }
  if (!existing.empty()) {
    throw EDatabaseError(fmt::format(
        "O banco de dados {} já contém as tabelas {}: o esquema só é criado num banco vazio.",
        connection.Target(), fmt::join(existing, ", ")));
  }
  TTransaction transaction(connection);
  connection.ExecuteScript(SchemaSQL());
  transaction.Commit();
}

}  // namespace nrw
