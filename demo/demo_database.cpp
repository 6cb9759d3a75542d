#include "demo/demo_database.h"

#include <fmt/format.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo/cnpj.h"
#include "demo/demo_random.h"
#include "demo/demo_server.h"
#include "demo/reference_data.h"
#include "nrw/book/book_copy.h"
#include "nrw/book/schema.h"
#include "nrw/data/connection.h"
#include "nrw/data/postgresql_connection.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"

namespace nrw::demo {

namespace {

// ---------------------------------------------------------------------------------------------
// Fixed parts of the demo: companies, operations, observation codes, names.

struct TEstabSpec {
  const char* Apelido;
  const char* Cidade;
  const char* Uf;
  int Peso;  // share of the company's documents
};

struct TCompanySpec {
  int Codigo;
  std::string Nome;
  std::string Raiz;  // the 8-digit CNPJ root
  int Peso;          // share of the tax rows, in percent
  std::vector<TEstabSpec> Estabs;
};

const std::vector<TCompanySpec>& FixedCompanies() {
  static const std::vector<TCompanySpec> kCompanies = {
      {1,
       "Serra Verde Alimentos Ltda",
       "04217583",
       50,
       {{"Matriz SP", "São Paulo", "SP", 4},
        {"Filial BH", "Belo Horizonte", "MG", 2},
        {"Filial CWB", "Curitiba", "PR", 2}}},
      {2,
       "Atlântico Distribuidora de Bebidas S.A.",
       "11862340",
       30,
       {{"Matriz RJ", "Rio de Janeiro", "RJ", 3},
        {"Filial CPS", "Campinas", "SP", 2},
        {"Filial SSA", "Salvador", "BA", 2},
        {"Filial POA", "Porto Alegre", "RS", 1}}},
      {3,
       "Metalúrgica Vale do Itajaí Ltda",
       "27539106",
       20,
       {{"Matriz JOI", "Joinville", "SC", 3}, {"Filial UDI", "Uberlândia", "MG", 1}}},
  };
  return kCompanies;
}

// The fixed companies with their shares, or `count` companies of equal shares: the fixed ones
// first, then copies of them under new codes, names and CNPJ roots.
std::vector<TCompanySpec> CompaniesFor(int count) {
  const std::vector<TCompanySpec>& fixed = FixedCompanies();
  if (count == static_cast<int>(fixed.size())) return fixed;
  std::vector<TCompanySpec> companies;
  for (int i = 0; i < count; ++i) {
    TCompanySpec spec = fixed[static_cast<size_t>(i) % fixed.size()];
    spec.Codigo = i + 1;
    if (i >= static_cast<int>(fixed.size())) {
      spec.Nome = fmt::format("{} {}", spec.Nome, i + 1);
      spec.Raiz = fmt::format("{:08d}", (std::stoll(spec.Raiz) + 7919LL * i) % 100000000);
    }
    companies.push_back(std::move(spec));
  }
  return companies;
}

enum TOperacao {
  opCompraRevenda = 1,
  opCompraIndustrializacao,
  opVendaProducao,
  opVendaMercadoria,
  opTransferencia,
  opDevolucao,
  opRemessaRetorno,
  opUsoConsumo,
  opComercioExterior,
};

const std::vector<std::pair<int, const char*>>& Operations() {
  static const std::vector<std::pair<int, const char*>> kOperations = {
      {opCompraRevenda, "Compra para revenda"},
      {opCompraIndustrializacao, "Compra para industrialização"},
      {opVendaProducao, "Venda de produção própria"},
      {opVendaMercadoria, "Venda de mercadoria de terceiros"},
      {opTransferencia, "Transferência entre estabelecimentos"},
      {opDevolucao, "Devolução de mercadoria"},
      {opRemessaRetorno, "Remessa e retorno"},
      {opUsoConsumo, "Uso, consumo e ativo imobilizado"},
      {opComercioExterior, "Comércio exterior"},
  };
  return kOperations;
}

const std::vector<const char*>& Observations() {
  static const std::vector<const char*> kObservations = {
      "Complemento de ICMS por diferença de preço",
      "Diferencial de alíquota - uso e consumo",
      "Estorno de crédito de ICMS",
      "Antecipação parcial do ICMS",
      "Ajuste de ICMS-ST retido",
      "Ressarcimento de ICMS-ST",
  };
  return kObservations;
}

const std::vector<const char*> kFirstNames = {
    "Ana",     "João",    "Maria",  "José",     "Paulo",   "Carla",   "Luís",    "Fernanda",
    "Ricardo", "Juliana", "Marcos", "Patrícia", "Antônio", "Beatriz", "Gustavo", "Helena"};
const std::vector<const char*> kSurnames = {
    "Silva",    "Souza", "Oliveira", "Santos",  "Pereira",  "Costa",   "Almeida",
    "Ferreira", "Gomes", "Martins",  "Araújo",  "Barbosa",  "Ribeiro", "Carvalho",
    "Rocha",    "Moura", "Teixeira", "Cardoso", "Nogueira", "Mendes",  "Azevedo"};
const std::vector<const char*> kNamePatterns = {
    "{0} Comércio Ltda", "{0} & {1} Ltda",      "Distribuidora {0}", "{2} {0}",
    "Supermercado {0}",  "Indústria {0} S.A.",  "{2} {0} {1}",       "Agropecuária {0} Ltda",
    "Atacadão {0}",      "Transportes {1} Ltda"};
const std::vector<const char*> kForeignPersons = {"Global Trading Inc.", "Andes Importaciones S.A.",
                                                  "Rheinland Maschinen GmbH"};

// States weighted roughly by economic weight; every state gets at least one person anyway.
int StateWeight(std::string_view uf) {
  static const std::map<std::string_view, int> kWeights = {
      {"SP", 24}, {"MG", 10}, {"RJ", 8}, {"PR", 7}, {"RS", 6}, {"SC", 5},
      {"BA", 5},  {"GO", 4},  {"PE", 3}, {"CE", 3}, {"ES", 3}, {"DF", 3}};
  const auto found = kWeights.find(uf);
  return found == kWeights.end() ? 1 : found->second;
}

bool IsSouthOrSoutheast(std::string_view uf) {
  return uf == "SP" || uf == "MG" || uf == "RJ" || uf == "PR" || uf == "SC" || uf == "RS";
}

// ---------------------------------------------------------------------------------------------
// CFOP codes: the published table, some breakdowns, and the codes the documents use.

// Base codes given 7-digit breakdowns (base + "001" and base + "002").
constexpr std::array<int, 8> kBrokenDown = {1102, 2102, 5102, 6102, 5405, 1556, 2556, 6403};

std::string FinalidadeOf(std::string_view description) {
  const size_t end = description.find_first_of(" ,");
  const std::string word(description.substr(0, end));
  if (word == "Outra" || word == "Outro" || word.empty()) return "Outras";
  return word;
}

// An item kind of a document: the CFOP's last three digits (the first digit comes from the
// movement and the other party's place), the operation and the taxes it carries.
struct TItemTemplate {
  int Suffix;
  int Operacao;
  int Peso;
  bool St = false;
  bool Ipi = false;
};

const std::vector<TItemTemplate> kEntryItems = {
    {101, opCompraIndustrializacao, 10, false, true},
    {102, opCompraRevenda, 25},
    {151, opTransferencia, 4},
    {152, opTransferencia, 4},
    {201, opDevolucao, 3},
    {202, opDevolucao, 3},
    {403, opCompraRevenda, 6, true},
    {407, opUsoConsumo, 2, true},
    {551, opUsoConsumo, 3},
    {556, opUsoConsumo, 5},
    {653, opUsoConsumo, 2},
    {910, opRemessaRetorno, 2},
    {949, opRemessaRetorno, 4},
    {127, opComercioExterior, 2},
};

const std::vector<TItemTemplate> kExitItems = {
    {101, opVendaProducao, 15, false, true},
    {102, opVendaMercadoria, 25},
    {151, opTransferencia, 4},
    {152, opTransferencia, 4},
    {201, opDevolucao, 3},
    {202, opDevolucao, 3},
    {401, opVendaProducao, 3, true, true},
    {403, opVendaMercadoria, 5, true},
    {405, opVendaMercadoria, 5},
    {551, opUsoConsumo, 2},
    {910, opRemessaRetorno, 2},
    {915, opRemessaRetorno, 2},
    {916, opRemessaRetorno, 2},
    {949, opRemessaRetorno, 4},
    {501, opComercioExterior, 2},
    {127, opComercioExterior, 2},
};

// The templates usable with one first digit: those whose code the CFOP table lists.
struct TItemChoice {
  std::vector<TItemTemplate> Items;
  std::vector<int> Weights;
};

TItemChoice ChoicesFor(const std::vector<TItemTemplate>& templates, int first_digit,
                       const std::map<int, std::string>& cfops) {
  TItemChoice choice;
  for (const auto& item : templates) {
    if (cfops.count(first_digit * 1000 + item.Suffix) == 0) continue;
    choice.Items.push_back(item);
    choice.Weights.push_back(item.Peso);
  }
  return choice;
}

// ---------------------------------------------------------------------------------------------
// Generated data of one company.

struct TPessoa {
  int Codigo;
  std::string Uf;
};

struct TEstab {
  int Codigo;
  std::string Uf;
};

struct TItem {
  int Cfop = 0;
  int Operacao = 0;
  int64_t ValorCentavos = 0;
  int AliqIcms = 0;  // percent
};

int64_t PercentOf(int64_t cents, int percent_x100) {
  return (cents * percent_x100 + 5000) / 10000;
}

double Money(int64_t cents) {
  return static_cast<double>(cents) / 100.0;
}

class TDemoWriter {
 public:
  TDemoWriter(IConnection& connection, const TDemoOptions& options)
      : connection_(connection), options_(options), random_(options.Seed) {}

  TDemoSummary Write() {
    if (options_.Companies < 1) {
      throw Exception(
          fmt::format("Número de empresas inválido: {} (use ao menos 1)", options_.Companies));
    }
    PrepareStatements();
    WriteCfops();
    int64_t remaining = std::max<int64_t>(options_.Rows, 0);
    const std::vector<TCompanySpec> companies = CompaniesFor(options_.Companies);
    const bool equal_shares = companies.size() != FixedCompanies().size();
    for (size_t i = 0; i < companies.size(); ++i) {
      const bool last = i + 1 == companies.size();
      const int64_t quota = last           ? remaining
                            : equal_shares ? options_.Rows / static_cast<int64_t>(companies.size())
                                           : options_.Rows * companies[i].Peso / 100;
      WriteCompany(companies[i], std::min(quota, remaining));
      remaining -= std::min(quota, remaining);
    }
    return summary_;
  }

 private:
  void PrepareStatements() {
    empresa_ = connection_.Prepare(
        "insert into EMPRESA (CODIGOEMPRESA, NOMEEMPRESA, CNPJ) values (?1, ?2, ?3)");
    estab_ = connection_.Prepare(
        "insert into ESTAB (CODIGOEMPRESA, CODIGOESTAB, APELIDOESTAB, NOMEESTAB, SIGLAESTADO, "
        "CNPJ) values (?1, ?2, ?3, ?4, ?5, ?6)");
    pessoa_ = connection_.Prepare(
        "insert into PESSOA (CODIGOEMPRESA, CODIGOPESSOA, NOMEPESSOA, SIGLAESTADO) "
        "values (?1, ?2, ?3, ?4)");
    cfop_ = connection_.Prepare(
        "insert into CFOP (CODIGOCFOP, DESCRCFOP, FINALIDADE) values (?1, ?2, ?3)");
    operacao_ = connection_.Prepare(
        "insert into OPERACAOFIS (CODIGOEMPRESA, CODIGOOPERACAOFIS, DESCROPERACAOFIS) "
        "values (?1, ?2, ?3)");
    obs_ = connection_.Prepare(
        "insert into SPEDFIS0460 (CODIGOEMPRESA, CODIGOOBS, DESCROBS) values (?1, ?2, ?3)");
    for (const char* mov : {"ENT", "SAI"}) {
      const int m = mov[0] == 'E' ? 0 : 1;
      documento_[m] = connection_.Prepare(fmt::format(
          "insert into LCTOFIS{0} (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS{0}, DATALCTOFIS, "
          "NUMERONF, ESPECIENF, SERIENF, CODIGOPESSOA) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          mov));
      imposto_[m] = connection_.Prepare(
          fmt::format("insert into LCTOFIS{0}IMPOSTO (CODIGOEMPRESA, CHAVELCTOFIS{0}, CODIGOCFOP, "
                      "CODIGOOPERACAOFIS, TIPOIMPOSTO, ALIQIMPOSTO, VALORCONTABIL, BASEIMPOSTO, "
                      "VALORIMPOSTO) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                      mov));
      complementar_[m] = connection_.Prepare(fmt::format(
          "insert into LCTOFIS{0}COMPL (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS{0}, SEQ, "
          "DATALCTOFIS, CODIGOOPERACAOFIS, BASECALCULOCOMPL, ALIQCOMPL, VALORCOMPL, CODIGOCFOP, "
          "ALIQIMPOSTO, CODIGOOBS) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
          mov));
    }
  }

  void WriteCfops() {
    for (const auto& ref : CfopTable()) cfops_[ref.Codigo] = ref.Descricao;
    std::map<int, std::string> all = cfops_;
    for (const int base : kBrokenDown) {
      const auto found = cfops_.find(base);
      if (found == cfops_.end()) continue;
      for (const int suffix : {1, 2}) {
        all[base * 1000 + suffix] = fmt::format("{} - desdobramento {:03d}", found->second, suffix);
      }
    }
    for (const auto& [code, description] : all) {
      cfop_->BindInt64(0, code);
      cfop_->BindText(1, description);
      cfop_->BindText(2, FinalidadeOf(description));
      cfop_->Execute();
    }
    for (int digit = 1; digit <= 7; ++digit) {
      if (digit == 4) continue;
      item_choices_[digit] = ChoicesFor(digit < 5 ? kEntryItems : kExitItems, digit, cfops_);
    }
  }

  void WriteCompany(const TCompanySpec& spec, int64_t quota) {
    empresa_->BindInt64(0, spec.Codigo);
    empresa_->BindText(1, spec.Nome);
    empresa_->BindText(2, FormatarCNPJ(spec.Raiz, 1));
    empresa_->Execute();

    std::vector<TEstab> estabs;
    std::vector<int> estab_weights;
    for (size_t i = 0; i < spec.Estabs.size(); ++i) {
      const TEstabSpec& e = spec.Estabs[i];
      const int code = static_cast<int>(i) + 1;
      estab_->BindInt64(0, spec.Codigo);
      estab_->BindInt64(1, code);
      estab_->BindText(2, e.Apelido);
      estab_->BindText(3, fmt::format("{} - {}", spec.Nome, e.Cidade));
      estab_->BindText(4, e.Uf);
      estab_->BindText(5, FormatarCNPJ(spec.Raiz, code));
      estab_->Execute();
      estabs.push_back({code, e.Uf});
      estab_weights.push_back(e.Peso);
    }

    for (const auto& [code, description] : Operations()) {
      operacao_->BindInt64(0, spec.Codigo);
      operacao_->BindInt64(1, code);
      operacao_->BindText(2, description);
      operacao_->Execute();
    }
    const auto& observations = Observations();
    for (size_t i = 0; i < observations.size(); ++i) {
      obs_->BindInt64(0, spec.Codigo);
      obs_->BindInt64(1, static_cast<int64_t>(i) + 1);
      obs_->BindText(2, observations[i]);
      obs_->Execute();
    }

    const auto [domestic, foreign] = WritePersons(spec.Codigo);

    int64_t chave[2] = {0, 0};
    std::map<std::pair<int, int>, int64_t> numero;  // (movement, establishment) -> last number
    // Documents are booked roughly in date order, as a company books them: the day follows the
    // progress through the company's rows, give or take a day.
    const int64_t total = quota;
    while (quota > 0) {
      const int64_t jitter = random_.Range(-1, 1);
      const int64_t day = std::clamp<int64_t>((total - quota) * 181 / total + jitter, 0, 180);
      const int m = random_.Percent(45) ? 0 : 1;
      const TEstab& estab = estabs[random_.Weighted(estab_weights)];
      const TPessoa& pessoa = random_.Percent(3) ? random_.Pick(foreign) : random_.Pick(domestic);
      int64_t& last = numero[{m, estab.Codigo}];
      const int64_t nf = m == 0 ? random_.Range(1, 999999) : (last += random_.Range(1, 3));
      quota -= WriteDocument(spec.Codigo, m, ++chave[m], day, estab, pessoa, nf, quota);
    }
  }

  // The company's persons: every state at least once, most in the larger states, a few abroad.
  std::pair<std::vector<TPessoa>, std::vector<TPessoa>> WritePersons(int empresa) {
    const std::vector<TUfRef> ufs = UfTable();
    std::vector<int> weights;
    for (const auto& uf : ufs) weights.push_back(StateWeight(uf.Sigla));
    std::vector<TPessoa> domestic;
    std::vector<TPessoa> foreign;
    int code = 0;
    constexpr int kDomesticPersons = 180;
    for (int i = 0; i < kDomesticPersons; ++i) {
      const std::string& uf =
          i < static_cast<int>(ufs.size()) ? ufs[i].Sigla : ufs[random_.Weighted(weights)].Sigla;
      // One draw per statement: the order of evaluation of arguments is unspecified.
      const char* pattern = random_.Pick(kNamePatterns);
      const char* surname = random_.Pick(kSurnames);
      const char* second_surname = random_.Pick(kSurnames);
      const char* first_name = random_.Pick(kFirstNames);
      const std::string name =
          fmt::format(fmt::runtime(pattern), surname, second_surname, first_name);
      WritePerson(empresa, ++code, name, uf);
      domestic.push_back({code, uf});
    }
    for (const char* name : kForeignPersons) {
      WritePerson(empresa, ++code, name, "EX");
      foreign.push_back({code, "EX"});
    }
    return {domestic, foreign};
  }

  void WritePerson(int empresa, int code, const std::string& name, const std::string& uf) {
    pessoa_->BindInt64(0, empresa);
    pessoa_->BindInt64(1, code);
    pessoa_->BindText(2, name);
    pessoa_->BindText(3, uf);
    pessoa_->Execute();
  }

  // Writes one document of the day (counted from 01/01/2026) with up to `max_rows` tax rows;
  // returns the rows written.
  int64_t WriteDocument(int empresa, int m, int64_t chave, int64_t day, const TEstab& estab,
                        const TPessoa& pessoa, int64_t nf, int64_t max_rows) {
    const bool exterior = pessoa.Uf == "EX";
    const bool interna = pessoa.Uf == estab.Uf;
    const int first_digit = (m == 0 ? 1 : 5) + (exterior ? 2 : interna ? 0 : 1);
    // Goods travel from the supplier to the buyer: for entries the other party is the origin.
    const std::string& origem = m == 0 ? pessoa.Uf : estab.Uf;
    const std::string& destino = m == 0 ? estab.Uf : pessoa.Uf;
    const std::string date = DateToISO(TDateTime(EncodeDate(2026, 1, 1).Value + day));

    documento_[m]->BindInt64(0, empresa);
    documento_[m]->BindInt64(1, estab.Codigo);
    documento_[m]->BindInt64(2, chave);
    documento_[m]->BindText(3, date);
    documento_[m]->BindInt64(4, nf);
    const bool consumidor = m == 1 && random_.Percent(8);
    const bool eletronica = random_.Percent(90);
    const bool serie_um = random_.Percent(85);
    documento_[m]->BindText(5, consumidor ? "NFCE" : eletronica ? "NFE" : "NF");
    documento_[m]->BindText(6, serie_um ? "1" : "2");
    documento_[m]->BindInt64(7, pessoa.Codigo);
    documento_[m]->Execute();
    ++summary_.Documents;

    const int items = static_cast<int>(random_.Weighted({70, 22, 8})) + 1;
    std::vector<TItem> written;
    int64_t rows = 0;
    for (int i = 0; i < items && rows < max_rows; ++i) {
      TItem item;
      const TItemChoice& choice = item_choices_.at(first_digit);
      const TItemTemplate& kind = choice.Items[random_.Weighted(choice.Weights)];
      item.Cfop = BrokenDownCode(first_digit * 1000 + kind.Suffix);
      item.Operacao = exterior ? opComercioExterior : kind.Operacao;
      const int64_t scale = random_.Range(0, 999);
      const int64_t amount = random_.Range(0, 999);
      item.ValorCentavos = 1000 + scale * amount * 5;
      item.AliqIcms = IcmsRate(m, exterior, interna, origem, destino, kind.Suffix);
      rows += WriteTaxRows(empresa, m, chave, item, kind, destino, max_rows - rows);
      written.push_back(item);
    }
    if (random_.Percent(8)) WriteComplementary(empresa, m, chave, estab, date, written);
    return rows;
  }

  int BrokenDownCode(int base) {
    if (std::find(kBrokenDown.begin(), kBrokenDown.end(), base) == kBrokenDown.end()) {
      return base;
    }
    const size_t pick = random_.Weighted({50, 30, 20});
    return pick == 0 ? base : base * 1000 + static_cast<int>(pick);
  }

  int IcmsRate(int m, bool exterior, bool interna, const std::string& origem,
               const std::string& destino, int suffix) {
    if (exterior) return m == 0 && random_.Percent(50) ? 18 : 0;
    if (random_.Percent(10)) return 0;  // exempt or not taxed
    if (interna) {
      if (suffix == 653 || random_.Percent(3)) return 25;
      return destino == "RS" || destino == "SC" ? 17 : 18;
    }
    if (random_.Percent(10)) return 4;  // imported goods
    return IsSouthOrSoutheast(origem) && !IsSouthOrSoutheast(destino) ? 7 : 12;
  }

  // The item's ICMS row, and its IPI and ICMS-ST rows when it carries them. All rows of an item
  // repeat the item's accounting value (goods plus IPI plus ST), as the books record it.
  int64_t WriteTaxRows(int empresa, int m, int64_t chave, const TItem& item,
                       const TItemTemplate& kind, const std::string& destino, int64_t max_rows) {
    struct TTax {
      int Tipo;
      int Aliq;
      int64_t Base;
      int64_t Valor;
    };
    std::vector<TTax> taxes;
    const int64_t v = item.ValorCentavos;
    const int64_t base_icms = item.AliqIcms == 0 ? 0 : random_.Percent(10) ? v * 60 / 100 : v;
    const int64_t icms = PercentOf(base_icms, item.AliqIcms * 100);
    taxes.push_back({1, item.AliqIcms, base_icms, icms});
    if (kind.Ipi && random_.Percent(60)) {
      const int aliq = random_.Pick(std::vector<int>{0, 4, 7, 12});
      taxes.push_back({2, aliq, aliq == 0 ? 0 : v, PercentOf(v, aliq * 100)});
    }
    if (kind.St) {
      const int aliq = random_.Percent(10) ? 25 : destino == "RS" || destino == "SC" ? 17 : 18;
      const int64_t base = v * 135 / 100;
      taxes.push_back({3, aliq, base, std::max<int64_t>(0, PercentOf(base, aliq * 100) - icms)});
    }
    int64_t contabil = v;
    for (const auto& tax : taxes) {
      if (tax.Tipo != 1) contabil += tax.Valor;
    }
    int64_t rows = 0;
    for (const auto& tax : taxes) {
      if (rows == max_rows) break;
      IStatement& s = *imposto_[m];
      s.BindInt64(0, empresa);
      s.BindInt64(1, chave);
      s.BindInt64(2, item.Cfop);
      s.BindInt64(3, item.Operacao);
      s.BindInt64(4, tax.Tipo);
      s.BindDouble(5, tax.Aliq);
      s.BindDouble(6, Money(contabil));
      s.BindDouble(7, Money(tax.Base));
      s.BindDouble(8, Money(tax.Valor));
      s.Execute();
      ++rows;
    }
    summary_.TaxRows += rows;
    return rows;
  }

  void WriteComplementary(int empresa, int m, int64_t chave, const TEstab& estab,
                          const std::string& date, const std::vector<TItem>& items) {
    if (items.empty()) return;
    const int count = static_cast<int>(random_.Range(1, 2));
    for (int seq = 1; seq <= count; ++seq) {
      const TItem& item = random_.Pick(items);
      // Mostly at the item's own rate, so that the entry belongs to the item's tax line.
      const int aliq =
          random_.Percent(85) ? item.AliqIcms : random_.Pick(std::vector<int>{4, 6, 7});
      const int64_t base = item.ValorCentavos * random_.Range(10, 100) / 100;
      IStatement& s = *complementar_[m];
      s.BindInt64(0, empresa);
      s.BindInt64(1, estab.Codigo);
      s.BindInt64(2, chave);
      s.BindInt64(3, seq);
      s.BindText(4, date);
      s.BindInt64(5, item.Operacao);
      s.BindDouble(6, Money(base));
      s.BindDouble(7, aliq);
      s.BindDouble(8, Money(PercentOf(base, aliq * 100)));
      s.BindInt64(9, item.Cfop);
      s.BindDouble(10, item.AliqIcms);
      s.BindInt64(11, random_.Range(1, static_cast<int64_t>(Observations().size())));
      s.Execute();
      ++summary_.ComplementaryRows;
    }
  }

  IConnection& connection_;
  TDemoOptions options_;
  TDemoRandom random_;
  TDemoSummary summary_;
  std::map<int, std::string> cfops_;
  std::map<int, TItemChoice> item_choices_;
  std::unique_ptr<IStatement> empresa_, estab_, pessoa_, cfop_, operacao_, obs_;
  std::unique_ptr<IStatement> documento_[2], imposto_[2], complementar_[2];
};

}  // namespace

TDemoSummary GerarBancoDemo(IConnection& connection, const TDemoOptions& options) {
  if (auto* server = AsPostgreSQL(connection)) {
    return GerarBancoDemoNoServidor(*server, options);
  }
  if (connection.Dialect() == "sqlite") {
    // The file is new: a crash leaves it useless either way, so skip the syncs.
    connection.ExecuteScript("PRAGMA synchronous = OFF;");
  }
  CreateSchema(connection);
  TTransaction transaction(connection);
  const TDemoSummary summary = TDemoWriter(connection, options).Write();
  connection.ExecuteScript("analyze");
  transaction.Commit();
  return summary;
}

TDemoSummary GerarBancoDemo(const std::string& path, const TDemoOptions& options) {
  const auto connection = OpenConnection(path, false);
  return GerarBancoDemo(*connection, options);
}

}  // namespace nrw::demo
