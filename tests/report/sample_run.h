// A typical run of the fiscal report against the report's own template, made of the calls the
// plug-in makes: movement, operation and CFOP break lines, document lines with complementary
// entries, CFOP totals, blank separators and period totals, a page end per movement. Shared
// by the output tests and the report benchmark (header-only).
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "nrw/report/cabecalho_relatorio.h"
#include "nrw/report/engine.h"
#include "nrw/rtl/number_format.h"

namespace nrw::report::sample {

struct SampleCfop {
  const char* Code;
  const char* Description;
};

inline constexpr std::array<SampleCfop, 4> kEntradas = {{
    {"1.102", "Compra para comercialização"},
    {"1.403",
     "Compra para comercialização em operação com mercadoria sujeita ao regime de "
     "substituição tributária"},
    {"1.556", "Compra de material para uso ou consumo"},
    {"2.102.001", "Compra para comercialização - outros estados"},
}};
inline constexpr std::array<SampleCfop, 4> kSaidas = {{
    {"5.102", "Venda de mercadoria adquirida ou recebida de terceiros"},
    {"5.405",
     "Venda de mercadoria adquirida ou recebida de terceiros em operação com "
     "mercadoria sujeita ao regime de substituição tributária"},
    {"6.102", "Venda de mercadoria adquirida ou recebida de terceiros - outros estados"},
    {"5.949", "Outra saída de mercadoria ou prestação de serviço não especificado"},
}};

struct SampleShape {
  int DocumentsPerCfop = 12;
  int ComplementaryEvery = 6;  // one complementary entry line after every n-th document
};

class SampleRun {
 public:
  explicit SampleRun(TReportEngine& engine, SampleShape shape = {})
      : engine_(engine),
        shape_(shape),
        header_(engine, false, false, false, false, false, TVariantArray{11, 11}, 12, 1, 1, "", "",
                false) {
    engine_.OnBeforeSection() = TSectionEvent{[this](TObject*, int section) {
                                                if (section == 1) header_.ImpressaoCabecalho();
                                              },
                                              nullptr};
  }
  ~SampleRun() { engine_.OnBeforeSection() = TSectionEvent{}; }
  SampleRun(const SampleRun&) = delete;
  SampleRun& operator=(const SampleRun&) = delete;

  // About `documents` document lines, half entries and half exits, each movement ending its
  // page.
  void Print(int documents, int company = 1) {
    header_.Executar(company);
    Movement(true, documents / 2);
    Movement(false, documents - documents / 2);
  }

 private:
  struct Totals {
    double Contabil = 0, Base = 0, Imposto = 0;
    void Add(const Totals& o) {
      Contabil += o.Contabil;
      Base += o.Base;
      Imposto += o.Imposto;
    }
  };

  void Break(int left, const std::string& caption) {
    engine_.LabelByName("etiQuebra").SetLeft(left);
    engine_.SetPrintParam("RQuebra", caption);
    engine_.RepPrintSection(8);
  }
  void Blank() {
    engine_.LabelByName("etiQuebra").SetLeft(30);
    engine_.SetPrintParam("RQuebra", "");
    if (engine_.CanPrintSection(8)) engine_.RepPrintSection(8);
  }
  void Total(int left, const std::string& caption, const Totals& t) {
    engine_.LabelByName("etiTotal").SetLeft(left);
    engine_.SetPrintParam("RTotal", caption);
    engine_.SetPrintParam("RValorContabil", FormatFloat("#,##0.00", t.Contabil));
    engine_.SetPrintParam("RBaseImposto", FormatFloat("#,##0.00", t.Base));
    engine_.SetPrintParam("RValorImposto", FormatFloat("#,##0.00", t.Imposto));
    engine_.RepPrintSection(10);
  }
  uint32_t Next() {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 8) & 0xFFFFFF;
  }

  // The amounts of a document: one of a fixed set, formatted once (the engine's work is what
  // is measured, not the number formatting).
  struct Amounts {
    Totals Values;
    std::string Contabil, Aliquota, Imposto;
  };
  const Amounts& DocumentAmounts() {
    if (amounts_.empty()) {
      for (int i = 0; i < 997; ++i) {
        const double contabil = static_cast<double>((i * 7919) % 5000000) / 100.0 + 10.0 + i;
        const double aliquota = i % 3 == 0 ? 12.0 : 18.0;
        const Totals t{contabil, contabil, contabil * aliquota / 100.0};
        amounts_.push_back({t, FormatFloat("#,##0.00", t.Contabil),
                            FormatFloat("#,##0.00", aliquota), FormatFloat("#,##0.00", t.Imposto)});
      }
    }
    return amounts_[Next() % amounts_.size()];
  }

  Totals Document(const SampleCfop& cfop, bool entrada) {
    ++key_;
    const Amounts& amounts = DocumentAmounts();
    const Totals& t = amounts.Values;
    engine_.SetPrintParam("RDataLctoFis", DocumentDate(key_));
    engine_.SetPrintParam("RNumeroNF", std::to_string(100000 + key_ * 7));
    engine_.SetPrintParam("REspecieNF", key_ % 4 == 0 ? "NFC-e" : "NF-e");
    engine_.SetPrintParam("RSerieNF", "1");
    engine_.SetPrintParam("RCodigoPessoa", std::to_string(1000 + Next() % 900));
    engine_.SetPrintParam("RChaveLctoFis", std::to_string(key_));
    engine_.SetPrintParam("RCodigoCFOP", cfop.Code);
    engine_.SetPrintParam("RAliqImposto", amounts.Aliquota);
    engine_.SetPrintParam("RValorContabil", amounts.Contabil);
    engine_.SetPrintParam("RBaseImposto", amounts.Contabil);
    engine_.SetPrintParam("RValorImposto", amounts.Imposto);
    engine_.RepPrintSection(9);
    if (key_ % shape_.ComplementaryEvery == 0) {
      engine_.SetPrintParam("pObservacao",
                            std::string("  Seq:   1   -   Código Observação  ") +
                                std::to_string(key_ % 9 + 1) + "   -    " +
                                (entrada ? "Diferencial de alíquota" : "Estorno de crédito"));
      engine_.RepPrintSection(13);
    }
    return t;
  }

  static std::string DocumentDate(int key) {
    return fmt::format("{:02}/{:02}/2026", key % 28 + 1, (key / 28) % 12 + 1);
  }

  void Movement(bool entrada, int documents) {
    engine_.SetPrintParam("RTipo", "");
    engine_.SetObjCaption("etiPessoa", "Pessoa");
    Break(30, entrada ? "- Entradas" : "- Saídas");
    Blank();
    Break(30, entrada ? "Operação 1 - Compra para comercialização"
                      : "Operação 2 - Venda de mercadorias");
    Blank();
    const auto& cfops = entrada ? kEntradas : kSaidas;
    Totals period;
    for (int done = 0, k = 0; done < documents; ++k) {
      const SampleCfop& cfop = cfops[static_cast<size_t>(k) % cfops.size()];
      const std::string natureza = std::string("Natureza: ") + cfop.Code + "  " + cfop.Description;
      Break(48, natureza);
      Totals group;
      for (int i = 0; i < shape_.DocumentsPerCfop && done < documents; ++i, ++done)
        group.Add(Document(cfop, entrada));
      Total(48, "Total " + natureza, group);
      Blank();
      period.Add(group);
    }
    Total(30,
          std::string("Total de ") + (entrada ? "Entradas" : "Saídas") +
              " do Período de 01/01/2026 a 31/12/2026",
          period);
    engine_.EndOfPage();
  }

  TReportEngine& engine_;
  SampleShape shape_;
  TnCabecalhoRelatorio header_;
  uint32_t seed_ = 20260315;
  std::vector<Amounts> amounts_;
  int key_ = 0;
};

}  // namespace nrw::report::sample
