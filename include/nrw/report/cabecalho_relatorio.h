// TnCabecalhoRelatorio: the host's report header. Prepared per company (name, CNPJ), it prints
// the company, the report title, the period, the establishment selection, what else was selected
// (the tax kind the data provider reads, the CFOPs, a movement chosen alone), the page number and
// the emission date and time into the page header. Implemented by report/cabecalho_relatorio.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "nrw/rtl/export.h"
#include "nrw/rtl/object.h"
#include "nrw/rtl/variant.h"

namespace nrw {

class TnrwReport;

class NRW_API TnCabecalhoRelatorio : public TObject {
 public:
  // The flags, the variant pair, the three numbers and the last flag select host header
  // options; this host keeps them and shows what it knows. `estabelecimentos` is the
  // establishment selection shown in the header, `complemento` an extra line (may be empty).
  TnCabecalhoRelatorio(TnrwReport& report, bool opcao1, bool opcao2, bool opcao3, bool opcao4,
                       bool opcao5, const TVariantArray& fontes, int tamanho, int linhas,
                       int colunas, std::string_view estabelecimentos, std::string_view complemento,
                       bool paisagem);
  ~TnCabecalhoRelatorio() override;

  void Executar(int codigo_empresa);  // prepares the header for the company, and tells the report
  void ImpressaoCabecalho();          // prints it on the page header being laid out

 private:
  struct NRW_HIDDEN Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nrw
