// TnFisDPListarLctoFisTotal: the data provider of the fiscal totals by CFOP, per company and
// period, read from the input database on the run's default connection.
//
// Parameters (the module's parameter set, with their defaults):
//   pCodigoEmpresa   the company, as decimal text (required)
//   pDataInicial, pDataFinal   the period, inclusive (default 01/01/1900 to 31/12/9999)
//   pEntrada, pSaida 1 selects the entries / the exits; both 0 (the default) select both
//   pCodigoEstab     establishment selection ("1,3,5-8"; empty: all)
//   pCodigoCFOP      CFOP selection; a code matches when it or its 4-digit base (the first four
//                    digits of a 7-digit code) is selected (empty: all)
//   pTipoTotal       "4" (default): totals by movement, operation, establishment and CFOP;
//                    "9": also by the other party's state and the tax rate
//   pListarDadosPessoa, pListarComplementar, pCampoAdicional   accepted for the callers that
//                    pass them; the tables always carry every column listed below
// The tax kind is the host's choice, not a parameter: with a kind set (services/tax_kinds.h,
// TaxSelection) only the tax rows of that TIPOIMPOSTO are read, and every table below is built
// from them; otherwise the rows of every kind. With a host's TTaxRowWatch set (book), every tax
// row read is also judged by the period's value rules as it goes by.
//
// Processar refills, in the same table objects (fields are created again only when the column
// set changes with pTipoTotal):
//   Imposto()   tax rows: ORIGEM ("A" entries, "B" exits), CODIGOESTAB, CHAVELCTOFIS,
//               CODIGOCFOP, CODIGOOPERACAOFIS, TIPOIMPOSTO, ALIQIMPOSTO, VALORCONTABIL,
//               BASEIMPOSTO, VALORIMPOSTO, DATALCTOFIS, NUMERONF, and with pTipoTotal "9" the
//               other party's state SIGLAESTADOORIGEM, as in cdsTotal
//   DocFiscal() the documents of those rows: ORIGEM, CODIGOESTAB, CHAVELCTOFIS, DATALCTOFIS,
//               NUMERONF, ESPECIENF, SERIENF, CODIGOPESSOA
//   both TnClientDataSetMem, or TnFDMemTable when UsaFireDAC() (initialised from
//   UsaFireDACPadrao()); and the components, always TnClientDataSetMem:
//   "cdsTotal"       ORIGEM, CODIGOOPERACAOFIS, CODIGOESTAB, CODIGOCFOP, [SIGLAESTADOORIGEM,
//                    ALIQIMPOSTO with pTipoTotal "9"], VALORCONTABIL, BASEIMPOSTO, VALORIMPOSTO:
//                    plain sums of the tax rows (a NULL amount adds nothing), grouped by every
//                    other column (NULL codes and rates form groups of their own)
//   "cdsFilial"      CODIGOESTAB, APELIDOESTAB, NOMEESTAB, SIGLAESTADO of the establishments in
//                    the selection
//   "cdsCFOP"        CODIGOCFOP, CODIGOESTAB, DESCRCFOP, FINALIDADE: one row per establishment
//                    and CFOP of the tax rows (codes the CFOP table lists)
//   "cdsOperacaoFis" CODIGOOPERACAOFIS, DESCROPERACAOFIS of the company
// Selections are parsed into integers (ParseSelection); only those integers reach SQL.
#pragma once

#include <memory>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/services/dm_power_param.h"

namespace nrw {

class TnFisDPListarLctoFisTotal : public TnDMPowerParam {
 public:
  TnFisDPListarLctoFisTotal();
  ~TnFisDPListarLctoFisTotal() override;

  void Processar() override;

  TDataSet* Imposto() const override { return imposto_.get(); }
  TDataSet* DocFiscal() const override { return doc_fiscal_.get(); }

  TnClientDataSetMem& Total() const { return total_; }
  TnClientDataSetMem& Filial() const { return filial_; }
  TnClientDataSetMem& CFOP() const { return cfop_; }
  TnClientDataSetMem& OperacaoFis() const { return operacao_fis_; }

 private:
  void AddParams();
  void EnsureRowTables();

  TnClientDataSetMem& total_;
  TnClientDataSetMem& filial_;
  TnClientDataSetMem& cfop_;
  TnClientDataSetMem& operacao_fis_;
  std::unique_ptr<TDataSet> imposto_;
  std::unique_ptr<TDataSet> doc_fiscal_;
};

}  // namespace nrw
