// The smallest report plug-in: for each selected company, the host's page header and one line.
// It includes the API folder only (host/host.h), as any plug-in built against an installed nrw.
#include <cstdint>
#include <memory>
#include <string>

#include "nrw/host.h"

namespace {

class TRelatorioMinimo final : public nrw::TnrwBaseDll {
 public:
  using TnrwBaseDll::TnrwBaseDll;

  std::string Versao() override { return "1.0"; }

  void ImprimirInterno() override {
    nrw::TnCabecalhoRelatorio cabecalho(Report(), false, false, false, false, false,
                                        nrw::TVariantArray{11, 11}, 12, 1, 1, "", "", false);
    Report().OnBeforeSection() = nrw::TSectionEvent{[&cabecalho](nrw::TObject*, int secao) {
                                                      if (secao == 1)
                                                        cabecalho.ImpressaoCabecalho();
                                                    },
                                                    this};
    nrw::TDataSet& empresas = Empresas();
    for (empresas.First(); !empresas.Eof(); empresas.Next()) {
      const int empresa = empresas.FieldByName("CODIGOEMPRESA").AsInteger();
      cabecalho.Executar(empresa);
      RepParam("RQuebra", "Relatório mínimo da empresa " + std::to_string(empresa));
      Report().RepPrintSection(8);
      RepEndOfPage(true);
    }
    Report().OnBeforeSection() = nrw::TSectionEvent{};
  }
};

std::unique_ptr<nrw::TnrwBaseDll> Criar(nrw::TnrwReport& report) {
  return std::make_unique<TRelatorioMinimo>(report);
}

constexpr nrw::TnrwBaseDllClass kClasse{"TRelatorioMinimo", &Criar};

}  // namespace

extern "C" __attribute__((visibility("default"))) void Imprimir(int32_t AEndereco) {
  auto* relatorio =
      dynamic_cast<nrw::TnrwReport*>(nrw::FindLiveObject(nrw::Int32ToAddress(AEndereco)));
  if (relatorio == nullptr) throw nrw::Exception("Endereço não é de relatório.");
  kClasse.Create(*relatorio)->ImprimirInterno();
}

extern "C" __attribute__((visibility("default"))) const nrw::TnrwBaseDllClass* ClassDll() {
  return &kClasse;
}
