#include "nrwhost/command_line.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

constexpr const char* kProgramDescription =
    "nrwhost: o host dos relatórios fiscais. Imprime o relatório de totais complementares por "
    "natureza de operação (plug-in nFisORTotalComplementarNatureza) de um banco de dados, em "
    "PDF, texto, planilha (xlsx) e CSV.";

// Every kind of book a reading command opens.
constexpr const char* kDatabaseHelp =
    "O banco de dados: arquivo SQLite, postgresql://... ou odbc:... (veja o fim da ajuda)";

constexpr const char* kRunFooter =
    "Banco de dados (--db), de três tipos: um arquivo SQLite (livro.sqlite, lido sem gravar), um "
    "servidor PostgreSQL (postgresql://usuario@servidor:5432/livros) ou uma fonte ODBC "
    "(odbc:DSN=livros ou \"odbc:DRIVER={SQLite3};Database=livro.sqlite\"; no Windows, só "
    "ODBC).\n"
    "Saídas: ao menos um --out (ARQUIVO.pdf, .txt, .xlsx ou .csv, pode repetir) ou --trace. Um "
    "nome com {empresa} grava um arquivo por empresa (relatorio-{empresa}.pdf); um dispositivo "
    "ou FIFO (/dev/stdout) recebe o texto direto. Grava todas as saídas ou nenhuma.\n"
    "Parâmetros do diálogo (--param NOME=VALOR): pDataInicial, pDataFinal (dd/mm/aaaa ou "
    "aaaa-mm-dd; sem eles, o mês anterior ao dia de --now ou de hoje), pModelo (1 detalhado, 2 "
    "resumido), pQuebra, pOrdenar, pQuebraInicialPorOperacao, pQuebraPorMovimento, "
    "pDetalharNoEstado, pDetalharNoMunicipio, pCodigoEstab, pTipoTotal, pTipoMovimento, "
    "pCodigoCFOP; `nrwhost dialog` mostra os valores aceitos de cada um.\n"
    "Status de saída: 0 sucesso, 1 erro do relatório (mensagem como o relatório a deu), "
    "2 uso incorreto ou banco que o relatório não consegue ler.";

void TranslateLabels(CLI::App& app) {
  const auto formatter = app.get_formatter();
  formatter->label("Usage", "Uso");
  formatter->label("OPTIONS", "OPÇÕES");
  formatter->label("SUBCOMMAND", "COMANDO");
  formatter->label("SUBCOMMANDS", "COMANDOS");
  formatter->label("Positionals", "Argumentos");
  formatter->label("REQUIRED", "OBRIGATÓRIA");
  formatter->label("TEXT", "TEXTO");
  formatter->column_width(34);
}

CLI::App& AddCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App& command = *app.add_subcommand(name, description);
  command.group("Comandos");
  command.option_defaults()->group("Opções");
  command.set_help_flag("-h,--help", "Mostra a ajuda do comando e sai");
  command.allow_extras();
  return command;
}

void AddPluginOptions(CLI::App& command, std::string& plugin, std::string& report_template) {
  command.add_option("--plugin", plugin, "O plug-in do relatório (padrão: o instalado)")
      ->type_name("ARQUIVO.so");
  command
      .add_option("--template", report_template,
                  "O modelo do relatório em JSON (padrão: o instalado)")
      ->type_name("ARQUIVO.json");
}

void AddParamOption(CLI::App& command, std::vector<std::string>& params) {
  command
      .add_option("--param", params,
                  "Valor de um parâmetro do diálogo, por exemplo pModelo=2 (pode repetir)")
      ->type_name("NOME=VALOR")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
}

void AddTraceOption(CLI::App& command, std::string& trace) {
  command.add_option("--trace", trace, "Grava o registro das chamadas do relatório (JSON lines)")
      ->type_name("ARQUIVO.jsonl");
}

void AddRunCommand(CLI::App& app, TRunOptions& options) {
  CLI::App& run = AddCommand(app, "run", "Imprime o relatório das empresas de um banco de dados");
  run.footer(kRunFooter);
  run.add_option("--db", options.Database, kDatabaseHelp)->type_name("BANCO");
  run.add_option("--company", options.Companies,
                 "As empresas: códigos, listas e intervalos (1,3,5-8); padrão: todas")
      ->type_name("LISTA");
  AddParamOption(run, options.Params);
  run.add_option("--out", options.Outputs,
                 "Uma saída: ARQUIVO.pdf, .txt, .xlsx ou .csv (pode repetir)")
      ->type_name("ARQUIVO")
      ->take_all()
      ->expected(1)
      ->allow_extra_args(false);
  AddTraceOption(run, options.Trace);
  AddPluginOptions(run, options.Plugin, options.Template);
  run.add_option("--now", options.Now,
                 "Data e hora de emissão impressas no cabeçalho; o período padrão é o mês "
                 "anterior a ela (padrão: agora)")
      ->type_name("\"dd/mm/aaaa hh:nn\"");
  run.add_option("--jobs", options.Jobs,
                 "Processos que imprimem as empresas ao mesmo tempo (padrão: 1)")
      ->type_name("N");
  // For the tests, which compare the two kinds of provider tables: no user needs it.
  run.add_option("--tables", options.Tables)->group("");
  // For `nrwhost serve`, which follows its runs through this file.
  run.add_option("--progress-file", options.ProgressFile)->group("");
}

void AddServeCommand(CLI::App& app, TServeOptions& options) {
  CLI::App& serve = AddCommand(
      app, "serve",
      "Abre o relatório numa página local: empresas, diálogo com as regras do relatório, "
      "impressão com progresso e o PDF na página");
  serve
      .add_option("--db", options.Database, "O banco de dados: arquivo SQLite ou postgresql://...")
      ->type_name("URL");
  serve
      .add_option("--listen", options.Listen,
                  "O endereço e a porta (padrão: 127.0.0.1:8080; porta 0: uma livre)")
      ->type_name("ENDEREÇO:PORTA");
  serve.add_flag("--no-token", options.NoToken,
                 "Sem token de acesso (só em 127.0.0.1, [::1] ou localhost): INSEGURO numa "
                 "máquina compartilhada, onde qualquer usuário dela usaria a página");
  // The token is always asked now; older command lines still give it.
  serve.add_flag("--token", options.Token)->group("");
  serve
      .add_option("--now", options.Now,
                  "Data e hora de emissão das impressões, também o dia em que o diálogo abre "
                  "(o período padrão é o mês anterior a ele); padrão: agora, a cada pedido")
      ->type_name("\"dd/mm/aaaa hh:nn\"");
  serve.add_option("--max-runs", options.MaxRuns, "Impressões ao mesmo tempo (padrão: 2)")
      ->type_name("N");
  serve
      .add_option("--keep", options.Keep,
                  "Segundos que os arquivos de uma impressão ficam disponíveis (padrão: 1800)")
      ->type_name("SEGUNDOS");
  serve
      .add_option("--keep-bytes", options.KeepBytes,
                  "Espaço dos arquivos das impressões prontas, juntas; passando dele, as mais "
                  "antigas saem primeiro (padrão: 1G; K, M, G)")
      ->type_name("TAMANHO");
  AddPluginOptions(serve, options.Plugin, options.Template);
  serve.footer(
      "A página fica em http://127.0.0.1:8080/?token=... (ou no endereço de --listen): o endereço "
      "com o token aparece uma vez ao iniciar, e o navegador o guarda. Cada impressão roda num "
      "processo próprio (nrwhost run); os arquivos ficam numa pasta temporária e saem depois de "
      "--keep segundos ou quando passam de --keep-bytes. Ctrl-C encerra.");
}

void AddDialogCommand(CLI::App& app, TDialogOptions& options) {
  CLI::App& dialog = AddCommand(
      app, "dialog",
      "Aplica valores ao diálogo de parâmetros (como o usuário os digitaria) e lista os campos "
      "com valor, habilitado e obrigatório");
  AddParamOption(dialog, options.Params);
  dialog.add_option("--db", options.Database,
                    "O banco cujos tipos de imposto (tabela IMPOSTO) o campo pImposto oferece; sem "
                    "ele, os de nrwhost init (1 ICMS, 2 IPI, 3 ICMS-ST)");
  AddTraceOption(dialog, options.Trace);
  dialog
      .add_option("--now", options.Now,
                  "O dia em que o diálogo abre: o período padrão é o mês anterior a ele "
                  "(padrão: hoje)")
      ->type_name("\"dd/mm/aaaa hh:nn\"");
  AddPluginOptions(dialog, options.Plugin, options.Template);
}

void AddCheckCommand(CLI::App& app, TCheckOptions& options) {
  CLI::App& check =
      AddCommand(app, "check",
                 "Verifica se um banco de dados tem o que o relatório lê: tabelas, colunas, datas, "
                 "chaves e cadastros (status 0: pronto; 1: há problemas)");
  check
      .add_option("--db", options.Database,
                  "O banco a verificar: arquivo SQLite, postgresql://... ou odbc:...")
      ->type_name("BANCO");
}

void AddInitCommand(CLI::App& app, TInitOptions& options) {
  CLI::App& init = AddCommand(app, "init", "Cria um banco de dados vazio com as tabelas");
  init.add_option("--db", options.Database, "O banco a criar: arquivo SQLite ou postgresql://...")
      ->type_name("ARQUIVO");
  init.add_flag("--partitioned", options.Partitioned,
                "Documentos e impostos particionados por empresa (só PostgreSQL)");
  init.add_option("--data-server", options.DataServers,
                  "Com --partitioned: um servidor de dados (postgresql://...) com uma partição; "
                  "repita para cada um")
      ->type_name("URL");
}

void AddDemoCommand(CLI::App& app, TDemoCommandOptions& options) {
  CLI::App& demo = AddCommand(app, "demo", "Grava um banco de dados de demonstração");
  demo.add_option("--db", options.Database,
                  "O banco a gravar: arquivo SQLite ou postgresql://... vazio")
      ->type_name("ARQUIVO");
  demo.add_option("--rows", options.Rows, "Lançamentos de imposto (padrão: 20000)")->type_name("N");
  demo.add_option("--seed", options.Seed, "Semente do gerador (padrão: 1)")->type_name("S");
  demo.add_option("--companies", options.Companies, "Empresas do banco (padrão: 3)")
      ->type_name("N");
  demo.add_flag("--force", options.Force, "Substitui um arquivo existente");
}

void AddCopyCommand(CLI::App& app, TCopyOptions& options) {
  CLI::App& copy = AddCommand(
      app, "copy", "Copia um banco SQLite para um banco PostgreSQL vazio (COPY, uma transação)");
  copy.add_option("--from", options.From, "O banco de origem (arquivo SQLite)")
      ->type_name("ARQUIVO");
  copy.add_option("--to", options.To,
                  "O banco de destino: postgresql://[usuário@]host[:porta]/banco")
      ->type_name("URL");
  copy.add_flag("--partitioned", options.Partitioned,
                "Documentos e impostos particionados por empresa");
  copy.add_option("--data-server", options.DataServers,
                  "Com --partitioned: um servidor de dados (postgresql://...) com uma partição; "
                  "repita para cada um")
      ->type_name("URL");
  copy.footer(
      "A senha nunca vai na URL: o PostgreSQL a lê do arquivo de senhas (PGPASSFILE, padrão "
      "~/.pgpass), de PGPASSWORD ou de um serviço (PGSERVICE).");
}

void AddImportCommand(CLI::App& app, TImportCommandOptions& options) {
  CLI::App& command = AddCommand(
      app, "import",
      "Importa arquivos EFD ICMS/IPI e XML de NF-e para um banco de dados (cada arquivo numa "
      "transação)");
  command
      .add_option("--db", options.Database,
                  "O banco de destino: arquivo SQLite (criado se não existe), postgresql://... ou "
                  "odbc:...")
      ->type_name("URL");
  command
      .add_option("--company", options.Company,
                  "O código da empresa quando o banco ainda não tem o CNPJ do arquivo")
      ->type_name("N");
  command.add_flag("--replace", options.Replace,
                   "Substitui uma importação anterior da mesma filial e período (ou NF-e)");
  command
      .add_option("--cnpj", options.Cnpjs,
                  "Os CNPJs dos estabelecimentos próprios, para as NF-e (padrão: os do banco)")
      ->type_name("CNPJ[,CNPJ...]");
  command
      .add_option("--cfop-map", options.CfopMap,
                  "CFOPs de entrada das NF-e de terceiros: CFOP_DO_EMITENTE,CFOP_PRÓPRIO por "
                  "linha (padrão: 5/6/7 viram 1/2/3)")
      ->type_name("ARQUIVO.csv");
  command.add_option("paths", options.Paths, "Arquivos e pastas (lidas com as subpastas)")
      ->type_name("CAMINHO");
  command.footer(
      "Status de saída: 0 importado; 2 arquivo com erro (nada dele é gravado), filial e "
      "período já importados sem --replace, ou uso incorreto.");
}

void AddReconcileCommand(CLI::App& app, TReconcileOptions& options) {
  CLI::App& command = AddCommand(
      app, "reconcile",
      "Confere o relatório (imposto ICMS) com os registros analíticos e o E110 de arquivos EFD "
      "ICMS/IPI, ou com os itens de XML de NF-e");
  command.add_option("--db", options.Database, "O banco: arquivo SQLite ou postgresql://...")
      ->type_name("URL");
  command
      .add_option("--company", options.Company,
                  "A empresa, quando o banco tem mais de uma com a raiz do CNPJ do arquivo")
      ->type_name("N");
  command
      .add_option("--cnpj", options.Cnpjs,
                  "Os CNPJs dos estabelecimentos próprios, para as NF-e, como na importação "
                  "(padrão: os do banco)")
      ->type_name("CNPJ[,CNPJ...]");
  command
      .add_option("--cfop-map", options.CfopMap,
                  "O mapa de CFOPs das NF-e de terceiros usado na importação")
      ->type_name("ARQUIVO.csv");
  command.add_option("--out", options.Output, "Grava a tabela também em ARQUIVO.csv ou .xlsx")
      ->type_name("ARQUIVO");
  AddPluginOptions(command, options.Plugin, options.Template);
  command
      .add_option("files", options.Files,
                  "Os arquivos EFD e os XML de NF-e, ou pastas (lidas com as subpastas)")
      ->type_name("CAMINHO");
  command.footer(
      "Status de saída: 0 todos os valores conferem; 1 algum difere (ou o relatório falhou); "
      "2 arquivo com erro ou uso incorreto.");
}

// "--db: 1 required TEXT missing" -> "--db".
std::string OptionNameOf(const std::string& message) {
  const auto colon = message.find(':');
  return colon == std::string::npos ? std::string() : message.substr(0, colon);
}

[[noreturn]] void RaiseParseError(const CLI::ParseError& error) {
  const std::string message = error.what();
  const std::string option = OptionNameOf(message);
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && !option.empty()) {
    if (message.find("At Most") != std::string::npos) {
      throw EUsage(fmt::format("a opção {} foi dada mais de uma vez", option));
    }
    throw EUsage(fmt::format("a opção {} precisa de um valor", option));
  }
  throw EUsage(message);
}

bool LooksLikeOption(const std::string& argument) {
  return argument.starts_with("-");
}

void CheckNoExtras(const CLI::App& app, const CLI::App* command) {
  std::vector<std::string> extras = command != nullptr ? command->remaining() : app.remaining();
  if (extras.empty()) return;
  const std::string help = command != nullptr
                               ? fmt::format("nrwhost {} --help", command->get_name())
                               : std::string("nrwhost --help");
  if (LooksLikeOption(extras.front())) {
    throw EUsage(fmt::format("opção desconhecida: {} (veja {})", extras.front(), help));
  }
  if (command == nullptr) {
    throw EUsage(
        fmt::format("comando desconhecido: {} (use run, dialog, check, init, demo, copy, serve, "
                    "import ou reconcile)",
                    extras.front()));
  }
  throw EUsage(fmt::format("argumento inesperado: {} (veja {})", extras.front(), help));
}

}  // namespace

TCommand ParseCommandLine(int argc, const char* const* argv, std::ostream& out) {
  TRunOptions run;
  TDialogOptions dialog;
  TCheckOptions check;
  TInitOptions init;
  TDemoCommandOptions demo;
  TCopyOptions copy;
  TServeOptions serve;
  TImportCommandOptions import_options;
  TReconcileOptions reconcile;

  CLI::App app(kProgramDescription, "nrwhost");
  TranslateLabels(app);
  app.option_defaults()->group("Opções")->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  app.set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  app.set_version_flag("--version", std::string("nrwhost ") + NRW_VERSION,
                       "Mostra a versão do programa e sai");
  app.allow_extras();
  AddRunCommand(app, run);
  AddDialogCommand(app, dialog);
  AddCheckCommand(app, check);
  AddInitCommand(app, init);
  AddDemoCommand(app, demo);
  AddCopyCommand(app, copy);
  AddServeCommand(app, serve);
  AddImportCommand(app, import_options);
  AddReconcileCommand(app, reconcile);

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& success) {
    app.exit(success, out, out);
    return THelpShown{};
  } catch (const CLI::ParseError& error) {
    RaiseParseError(error);
  }

  const std::vector<CLI::App*> commands = app.get_subcommands();
  const CLI::App* const command = commands.empty() ? nullptr : commands.front();
  CheckNoExtras(app, nullptr);
  if (command == nullptr) {
    throw EUsage(
        "indique um comando: run, dialog, check, init, demo, copy, serve, import ou reconcile "
        "(veja nrwhost --help)");
  }
  CheckNoExtras(app, command);
  const std::string name = command->get_name();
  if (name == "run") return run;
  if (name == "dialog") return dialog;
  if (name == "check") return check;
  if (name == "init") return init;
  if (name == "copy") return copy;
  if (name == "serve") return serve;
  if (name == "import") return import_options;
  if (name == "reconcile") return reconcile;
  return demo;
}

}  // namespace nrw::nrwhost
