#include "fiscal_fixture.h"

#include "nrw/book/schema.h"

namespace nrw::plugin {
namespace {

const char* Sufixo(Mov mov) {
  return mov == Mov::Entrada ? "ENT" : "SAI";
}

}  // namespace

BaseFiscal::BaseFiscal() : caminho_(pasta_.File("fiscal.sqlite")) {
  conexao_ = OpenConnection(caminho_, false);
  // A scratch book: no need to wait for the disk after every row.
  conexao_->ExecuteScript("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;");
  CreateSchema(*conexao_);
  Empresa(1, "Empresa Teste Ltda");
  Estab(1, "Matriz", "Empresa Teste Matriz");
  Pessoa(1, "SP");
  Operacao(1, "Compra e venda");
  Obs(1, "Diferencial de alíquota");
  Cfop(1102, "Compra para comercialização");
  Cfop(2102, "Compra para comercialização");
  Cfop(5102, "Venda de mercadoria adquirida ou recebida de terceiros");
  Cfop(6102, "Venda de mercadoria adquirida ou recebida de terceiros");
  Cfop(5405, "Venda de mercadoria com ST");
}

BaseFiscal::BaseFiscal(const std::function<void(IConnection&)>& escrever)
    : caminho_(pasta_.File("fiscal.sqlite")) {
  conexao_ = OpenConnection(caminho_, false);
  escrever(*conexao_);
}

BaseFiscal::~BaseFiscal() = default;

void BaseFiscal::Fechar() {
  conexao_.reset();
}

BaseFiscal& BaseFiscal::Empresa(int codigo, const std::string& nome) {
  conexao_->Execute("insert into EMPRESA (CODIGOEMPRESA, NOMEEMPRESA, CNPJ) values (?1, ?2, ?3)",
                    {codigo, nome, "12.345.678/0001-90"});
  return *this;
}

BaseFiscal& BaseFiscal::Estab(int estab, const std::string& apelido, const std::string& nome,
                              const std::string& uf, int empresa) {
  conexao_->Execute(
      "insert into ESTAB (CODIGOEMPRESA, CODIGOESTAB, APELIDOESTAB, NOMEESTAB, SIGLAESTADO) "
      "values (?1, ?2, ?3, ?4, ?5)",
      {empresa, estab, apelido, nome, uf});
  return *this;
}

BaseFiscal& BaseFiscal::Pessoa(int pessoa, const std::string& uf, int empresa) {
  conexao_->Execute(
      "insert into PESSOA (CODIGOEMPRESA, CODIGOPESSOA, NOMEPESSOA, SIGLAESTADO) "
      "values (?1, ?2, ?3, ?4)",
      {empresa, pessoa, "Pessoa " + std::to_string(pessoa), uf});
  return *this;
}

BaseFiscal& BaseFiscal::Cfop(int codigo, const std::string& descricao) {
  conexao_->Execute("insert into CFOP (CODIGOCFOP, DESCRCFOP, FINALIDADE) values (?1, ?2, ?3)",
                    {codigo, descricao, "Normal"});
  return *this;
}

BaseFiscal& BaseFiscal::Operacao(int operacao, const std::string& descricao, int empresa) {
  conexao_->Execute(
      "insert into OPERACAOFIS (CODIGOEMPRESA, CODIGOOPERACAOFIS, DESCROPERACAOFIS) "
      "values (?1, ?2, ?3)",
      {empresa, operacao, descricao});
  return *this;
}

BaseFiscal& BaseFiscal::Obs(int obs, const std::string& descricao, int empresa) {
  conexao_->Execute(
      "insert into SPEDFIS0460 (CODIGOEMPRESA, CODIGOOBS, DESCROBS) values (?1, ?2, ?3)",
      {empresa, obs, descricao});
  return *this;
}

BaseFiscal& BaseFiscal::Documento(Mov mov, const Doc& d) {
  const std::string s = Sufixo(mov);
  conexao_->Execute("insert into LCTOFIS" + s + " (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS" + s +
                        ", DATALCTOFIS, NUMERONF, ESPECIENF, SERIENF, CODIGOPESSOA) "
                        "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                    {d.empresa, d.estab, d.chave, d.data, d.numero == 0 ? d.chave : d.numero,
                     d.especie, d.serie, d.pessoa});
  return *this;
}

BaseFiscal& BaseFiscal::Imposto(Mov mov, const Imp& i) {
  const std::string s = Sufixo(mov);
  conexao_->Execute(
      "insert into LCTOFIS" + s + "IMPOSTO (CODIGOEMPRESA, CHAVELCTOFIS" + s +
          ", CODIGOCFOP, CODIGOOPERACAOFIS, TIPOIMPOSTO, ALIQIMPOSTO, VALORCONTABIL, "
          "BASEIMPOSTO, VALORIMPOSTO) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      {i.empresa, i.chave, i.cfop, i.operacao, i.tipo, i.aliquota, i.contabil, i.base, i.imposto});
  return *this;
}

BaseFiscal& BaseFiscal::Complementar(Mov mov, const Compl& c) {
  const std::string s = Sufixo(mov);
  conexao_->Execute("insert into LCTOFIS" + s + "COMPL (CODIGOEMPRESA, CODIGOESTAB, CHAVELCTOFIS" +
                        s +
                        ", SEQ, DATALCTOFIS, CODIGOOPERACAOFIS, BASECALCULOCOMPL, ALIQCOMPL, "
                        "VALORCOMPL, CODIGOCFOP, ALIQIMPOSTO, CODIGOOBS) "
                        "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                    {c.empresa, c.estab, c.chave, c.seq, c.data, c.operacao, 100.0, c.aliquota,
                     10.0, 5102, c.aliquota, c.obs});
  return *this;
}

BaseFiscal& BaseFiscal::Nota(Mov mov, const NotaSimples& n) {
  Documento(mov, {.chave = n.chave, .estab = n.estab, .pessoa = n.pessoa});
  return Imposto(mov, {.chave = n.chave,
                       .cfop = n.cfop,
                       .contabil = n.valor,
                       .base = n.valor,
                       .imposto = n.imposto,
                       .aliquota = n.aliquota,
                       .operacao = n.operacao});
}

BaseFiscal& BaseFiscal::Sql(const std::string& sql) {
  conexao_->Execute(sql);
  return *this;
}

}  // namespace nrw::plugin
