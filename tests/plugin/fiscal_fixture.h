// A small fiscal database in a temporary file, built row by row for a test.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "nrw/data/connection.h"
#include "support/scratch_dir.h"

namespace nrw::plugin {

enum class Mov { Entrada, Saida };

struct Doc {
  int chave = 1;
  int estab = 1;
  std::string data = "2026-01-10";
  int numero = 0;  // 0: the key
  int pessoa = 1;
  int empresa = 1;
  std::string especie = "NF";
  std::string serie = "1";
};

struct Imp {
  int chave = 1;
  int cfop = 5102;
  double contabil = 0;
  double base = 0;
  double imposto = 0;
  double aliquota = 18;
  int operacao = 1;
  int tipo = 1;
  int empresa = 1;
};

struct Compl {
  int chave = 1;
  int seq = 1;
  int obs = 1;
  int estab = 1;
  int operacao = 1;
  double aliquota = 18;  // both the complementary rate and the tax rate
  std::string data = "2026-01-10";
  int empresa = 1;
};

// A document with one tax row whose accounting value equals its base.
struct NotaSimples {
  int chave = 1;
  int cfop = 5102;
  double valor = 0;
  double imposto = 0;
  int estab = 1;
  int pessoa = 1;
  double aliquota = 18;
  int operacao = 1;
};

class BaseFiscal {
 public:
  // A company 1 with establishment 1 "Matriz" (SP), person 1 (SP), operation 1 and
  // observation 1, and the CFOP descriptions the tests use.
  BaseFiscal();
  // A book written by `escrever` into the empty file instead (the demo generator, say).
  explicit BaseFiscal(const std::function<void(IConnection&)>& escrever);
  ~BaseFiscal();

  const std::string& Caminho() const { return caminho_; }
  IConnection& Conexao() { return *conexao_; }
  void Fechar();  // closes the writing connection (a report opens its own)

  BaseFiscal& Empresa(int codigo, const std::string& nome);
  BaseFiscal& Estab(int estab, const std::string& apelido, const std::string& nome,
                    const std::string& uf = "SP", int empresa = 1);
  BaseFiscal& Pessoa(int pessoa, const std::string& uf, int empresa = 1);
  BaseFiscal& Cfop(int codigo, const std::string& descricao);
  BaseFiscal& Operacao(int operacao, const std::string& descricao, int empresa = 1);
  BaseFiscal& Obs(int obs, const std::string& descricao, int empresa = 1);
  BaseFiscal& Documento(Mov mov, const Doc& doc);
  BaseFiscal& Imposto(Mov mov, const Imp& imp);
  BaseFiscal& Complementar(Mov mov, const Compl& compl_);
  BaseFiscal& Nota(Mov mov, const NotaSimples& nota);
  BaseFiscal& Sql(const std::string& sql);

 private:
  nrw::test_support::ScratchDir pasta_;
  std::string caminho_;
  std::unique_ptr<IConnection> conexao_;
};

}  // namespace nrw::plugin
