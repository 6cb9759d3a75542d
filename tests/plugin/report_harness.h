// Runs the report through the real engine, provider and SQL runner, and reads back what it
// printed from the engine's call log as one text per printed line.
//
// Lines read:  "8|<left>|<RQuebra>"                       break line ("" for a blank separator)
//              "9|<key>|<date>|<number>|<cfop>|<rate>|<accounting>|<base>|<tax>"   detail line
//              "10|<left>|<RTotal>|<accounting>|<base>|<tax>"                    totals line
//              "13|<pObservacao>"                                          complementary entry
//              "FIM"                                                               page end
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fiscal_fixture.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/connection.h"
#include "nrw/report/engine.h"
#include "nrw/rtl/low_memory.h"

namespace nrw::plugin {

std::filesystem::path CaminhoModelo();  // the report's template

// An engine on the report's template, placed below 2 GiB, with a companies dataset, its period
// the year 2026 (the tests' books move in it).
class RelatorioDeTeste {
 public:
  explicit RelatorioDeTeste(const std::vector<int>& empresas = {1},
                            const std::filesystem::path& trace = {},
                            const std::vector<std::filesystem::path>& saidas = {},
                            std::function<void(int, int)> aoProgredir = {});
  ~RelatorioDeTeste();

  TReportEngine& Motor() { return *motor_; }
  TnClientDataSetMem& Empresas() { return empresas_; }
  TnrwReport& Report() { return *motor_; }
  void Dialogo(const std::string& nome, const std::string& valor);
  int32_t Endereco() const { return AddressToInt32(motor_.get()); }

  // Dialog editor states ("enable"/"require") recorded since the last LimparTrace.
  std::vector<nlohmann::json> Trace() const { return editor_; }
  void LimparTrace() { editor_.clear(); }

 private:
  TnClientDataSetMem empresas_;
  LowPtr<TReportEngine> motor_;
  std::vector<nlohmann::json> editor_;
};

nlohmann::json EditorLog(const std::string& op, const std::string& nome, bool valor);

// The database as the run's default connection (read only) for the scope, with the provider's
// table kind.
class ConexaoDeTeste {
 public:
  ConexaoDeTeste(BaseFiscal& base, bool fireDAC = false);
  // A database by its path or URL (see support/fiscal_database.h for the back ends).
  ConexaoDeTeste(const std::string& banco, bool fireDAC = false);
  ~ConexaoDeTeste();
  IConnection& Conexao() { return *conexao_; }

 private:
  std::unique_ptr<IConnection> conexao_;
  TDefaultConnectionScope padrao_;
  bool fireDACAnterior_;
};

struct Execucao {
  std::vector<nlohmann::json> trace;
  std::vector<std::string> linhas;
};

struct OpcoesExecucao {
  std::map<std::string, std::string> dialogo;
  std::vector<int> empresas = {1};
  bool fireDAC = false;
  std::vector<std::filesystem::path> saidas;
  // Called after each company, as the host's progress bar is (a seam between companies).
  std::function<void(int, int)> aoProgredir;
};

// Runs Imprimir on the database and returns the call log and the printed lines. Exceptions of
// the run pass to the caller.
Execucao ExecutarRelatorio(BaseFiscal& base, const OpcoesExecucao& opcoes);
// The same on a database given by its path or URL.
Execucao ExecutarRelatorio(const std::string& banco, const OpcoesExecucao& opcoes);

// The printed lines of a call log.
std::vector<std::string> LinhasImpressas(const std::vector<nlohmann::json>& trace);

}  // namespace nrw::plugin
