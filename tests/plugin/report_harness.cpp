#include "report_harness.h"

#include <unistd.h>
#include <fstream>

#include "nrw/book/tax_kinds.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/date_time.h"
#include "nrw/services/dm_power_param.h"
#include "nrw/services/power_param.h"
#include "plugin/nrwBaseDllReg.h"
#include "support/scratch_dir.h"

namespace nrw::plugin {
namespace {

std::vector<nlohmann::json> LerTrace(const std::filesystem::path& caminho) {
  std::vector<nlohmann::json> linhas;
  std::ifstream arquivo(caminho);
  std::string linha;
  while (std::getline(arquivo, linha)) {
    if (!linha.empty()) linhas.push_back(nlohmann::json::parse(linha));
  }
  return linhas;
}

}  // namespace

namespace {

std::unique_ptr<IConnection> AbrirSomenteLeitura(BaseFiscal& base) {
  base.Fechar();
  return OpenConnection(base.Caminho(), true);
}

}  // namespace

ConexaoDeTeste::ConexaoDeTeste(BaseFiscal& base, bool fireDAC)
    : conexao_(AbrirSomenteLeitura(base)),
      padrao_(*conexao_),
      fireDACAnterior_(UsaFireDACPadrao()) {
  SetUsaFireDACPadrao(fireDAC);
}

ConexaoDeTeste::ConexaoDeTeste(const std::string& banco, bool fireDAC)
    : conexao_(OpenConnection(banco, true)),
      padrao_(*conexao_),
      fireDACAnterior_(UsaFireDACPadrao()) {
  SetUsaFireDACPadrao(fireDAC);
}

ConexaoDeTeste::~ConexaoDeTeste() {
  SetUsaFireDACPadrao(fireDACAnterior_);
}

std::filesystem::path CaminhoModelo() {
  return std::filesystem::path(NRW_SOURCE_DIR) / "templates" /
         "nFisORTotalComplementarNatureza.json";
}

RelatorioDeTeste::RelatorioDeTeste(const std::vector<int>& empresas,
                                   const std::filesystem::path& trace,
                                   const std::vector<std::filesystem::path>& saidas,
                                   std::function<void(int, int)> aoProgredir)
    : empresas_("Empresas") {
  empresas_.FieldDefs().Add("CODIGOEMPRESA", TFieldType::ftInteger);
  empresas_.CreateDataSet();
  for (const int codigo : empresas) {
    empresas_.Append();
    empresas_.FieldByName("CODIGOEMPRESA").SetAsInteger(codigo);
    empresas_.Post();
  }
  TReportEngineSettings ajustes;
  ajustes.Trace = trace;
  ajustes.Outputs = saidas;
  ajustes.Emissao = EncodeDate(2026, 3, 15);
  ajustes.OnProgress = std::move(aoProgredir);
  ajustes.LookupCompany = [](int codigo) -> std::optional<TCompanyInfo> {
    return TCompanyInfo{"Empresa " + std::to_string(codigo), "12.345.678/0001-90"};
  };
  motor_ = MakeLow<TReportEngine>(report::LoadReportTemplate(CaminhoModelo()), empresas_, ajustes);
  // The books of these tests move in 2026: the year is their period, where the default, the
  // month before the emission, would be February alone.
  Dialogo("pDataInicial", "01/01/2026");
  Dialogo("pDataFinal", "31/12/2026");
  TnpqPowerParam& params = motor_->GetParams();
  auto registrar = params.OnEditorState;
  params.OnEditorState = [this, registrar](std::string_view op, const std::string& nome,
                                           bool valor) {
    if (registrar) registrar(op, nome, valor);
    editor_.push_back(EditorLog(std::string(op), nome, valor));
  };
}

RelatorioDeTeste::~RelatorioDeTeste() = default;

void RelatorioDeTeste::Dialogo(const std::string& nome, const std::string& valor) {
  motor_->GetParams().Param(nome).SetValue(valor);
}

nlohmann::json EditorLog(const std::string& op, const std::string& nome, bool valor) {
  return {{"op", op}, {"name", nome}, {"value", valor}};
}

namespace {

// The tax kind of the dialog for the provider, as the host sets it before a run; every kind
// again afterwards.
class SelecaoDeImposto {
 public:
  explicit SelecaoDeImposto(TnpqPowerParam& dialogo) {
    SetTaxSelection(TaxSelectionOf(dialogo, ReadTaxKinds(DefaultConnection())));
  }
  ~SelecaoDeImposto() { SetTaxSelection({}); }
  SelecaoDeImposto(const SelecaoDeImposto&) = delete;
  SelecaoDeImposto& operator=(const SelecaoDeImposto&) = delete;
};

Execucao ExecutarNaConexao(const OpcoesExecucao& opcoes) {
  const nrw::test_support::ScratchDir pasta;
  const std::filesystem::path trace = pasta / "trace.jsonl";
  Execucao execucao;
  {
    RelatorioDeTeste relatorio(opcoes.empresas, trace, opcoes.saidas, opcoes.aoProgredir);
    for (const auto& [nome, valor] : opcoes.dialogo) relatorio.Dialogo(nome, valor);
    const SelecaoDeImposto imposto(relatorio.Motor().GetParams());
    Imprimir(relatorio.Endereco());
    relatorio.Motor().Finish();
  }
  execucao.trace = LerTrace(trace);
  execucao.linhas = LinhasImpressas(execucao.trace);
  return execucao;
}

}  // namespace

Execucao ExecutarRelatorio(BaseFiscal& base, const OpcoesExecucao& opcoes) {
  const ConexaoDeTeste conexao(base, opcoes.fireDAC);
  return ExecutarNaConexao(opcoes);
}

Execucao ExecutarRelatorio(const std::string& banco, const OpcoesExecucao& opcoes) {
  const ConexaoDeTeste conexao(banco, opcoes.fireDAC);
  return ExecutarNaConexao(opcoes);
}

std::vector<std::string> LinhasImpressas(const std::vector<nlohmann::json>& trace) {
  std::map<std::string, std::string> params;
  std::map<std::string, int> esquerda;
  const auto p = [&](const char* nome) { return params[nome]; };
  const auto valores = [&] {
    return p("RValorContabil") + "|" + p("RBaseImposto") + "|" + p("RValorImposto");
  };
  std::vector<std::string> linhas;
  for (const auto& chamada : trace) {
    const std::string op = chamada.at("op");
    if (op == "param") {
      params[chamada.at("name")] = chamada.at("value");
    } else if (op == "label" && chamada.at("attr") == "left") {
      esquerda[chamada.at("name")] = chamada.at("value");
    } else if (op == "end_page") {
      linhas.push_back("FIM");
    } else if (op == "print") {
      const int secao = chamada.at("section");
      switch (secao) {
        case 8:
          linhas.push_back("8|" + std::to_string(esquerda["etiQuebra"]) + "|" + p("RQuebra"));
          break;
        case 9:
          linhas.push_back("9|" + p("RChaveLctoFis") + "|" + p("RDataLctoFis") + "|" +
                           p("RNumeroNF") + "|" + p("RCodigoCFOP") + "|" + p("RAliqImposto") + "|" +
                           valores());
          break;
        case 10:
          linhas.push_back("10|" + std::to_string(esquerda["etiTotal"]) + "|" + p("RTotal") + "|" +
                           valores());
          break;
        case 13:
          linhas.push_back("13|" + p("pObservacao"));
          break;
        default:
          linhas.push_back(std::to_string(secao));
      }
    }
  }
  return linhas;
}

}  // namespace nrw::plugin
