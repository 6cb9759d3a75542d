// nrwhost serve over HTTP: the page, the dialog played through the plug-in as `nrwhost dialog`
// plays it, runs in child processes with their progress, files and messages, and the refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fmt/format.h>

#include <fstream>
#include <regex>
#include <thread>

#include "nrw/data/connection.h"
#include "serve_fixture.h"
#include "support/odbc_sources.h"
#include "support/pdf_checks.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::string SaveBody(const httplib::Result& result, const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary) << result->body;
  return path.string();
}

// The fields of a dialog answer by name.
std::map<std::string, json> FieldsByName(const json& answer) {
  std::map<std::string, json> fields;
  for (const json& field : answer.at("fields")) fields[field.at("name")] = field;
  return fields;
}

json Changes(const std::vector<std::pair<std::string, std::string>>& changes) {
  json list = json::array();
  for (const auto& [name, value] : changes) list.push_back({{"name", name}, {"value", value}});
  return {{"changes", list}};
}

using ServePageTest = ServeTest;

TEST_F(ServePageTest, ShowsTheDialogOfTheTemplateWithItsControlsNamedAfterTheFields) {
  StartServer({"--now", kNow});
  const auto page = Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_THAT(page->get_header_value("Content-Type"), HasSubstr("text/html"));
  EXPECT_THAT(page->get_header_value("Content-Security-Policy"), HasSubstr("script-src 'self'"));
  const std::string& html = page->body;
  EXPECT_THAT(html, HasSubstr("<title>Totais Complementares por Natureza de Operação</title>"));
  EXPECT_THAT(html, HasSubstr(R"(<select id="c-pModelo" name="pModelo">)"));
  EXPECT_THAT(html, HasSubstr(R"(<option value="1" selected>Detalhado</option>)"));
  EXPECT_THAT(html, HasSubstr(R"(<option value="2">Resumido</option>)"));
  // The period opens on the month before the day, and says so.
  EXPECT_THAT(html, HasSubstr(R"(name="pDataInicial" type="text" value="01/11/2026")"));
  EXPECT_THAT(html, HasSubstr(R"(name="pDataFinal" type="text" value="30/11/2026")"));
  EXPECT_THAT(html, HasSubstr("Padrão: 01/11/2026 (primeiro dia do mês anterior)"));
  EXPECT_THAT(html, HasSubstr("Padrão: 30/11/2026 (último dia do mês anterior)"));
  EXPECT_THAT(html, HasSubstr(R"(name="pTipoMovimento" value="2" checked>)"));
  EXPECT_THAT(html, HasSubstr(R"(<label for="c-pQuebraPorMovimento">Entradas e saídas em )"));
  EXPECT_THAT(html, HasSubstr(R"(vazio: todos)")) << "a selection says what it accepts";
  for (const char* asset : {"/app.js", "/app.css"}) {
    const auto file = Client().Get(asset);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200) << asset;
    EXPECT_GT(file->body.size(), 1000u) << asset;
  }
}

TEST_F(ServePageTest, ListsTheCompaniesOfTheBook) {
  StartServer();
  const json answer = BodyOf(Client().Get("/api/companies"));
  ASSERT_TRUE(answer.contains("companies")) << answer;
  const json& companies = answer["companies"];
  ASSERT_EQ(companies.size(), 3u);
  const std::vector<std::string> names =
      QueryColumn(DemoDatabase(), "select NOMEEMPRESA from EMPRESA order by CODIGOEMPRESA");
  for (size_t i = 0; i < companies.size(); ++i) {
    EXPECT_EQ(companies[i]["codigo"], i + 1);
    EXPECT_EQ(companies[i]["nome"], names[i]);
    EXPECT_FALSE(companies[i]["cnpj"].get<std::string>().empty());
  }
}

// The same changes through the page's endpoint and through `nrwhost dialog`.
struct RuleCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> changes;
};

class ServeDialogTest : public ServeTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ServeDialogTest, PlaysTheChangesExactlyAsTheDialogCommand) {
  StartServer();
  const auto result = PostJson("/api/dialog", Changes(GetParam().changes));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  const auto page_fields = FieldsByName(BodyOf(result));

  std::vector<std::string> args{"dialog"};
  for (const auto& [name, value] : GetParam().changes) {
    args.insert(args.end(), {"--param", name + "=" + value});
  }
  const HostResult listing = Host(args);
  ASSERT_EQ(listing.status, 0) << listing.err;
  const auto command_fields = ParseDialogListing(listing.out);
  ASSERT_EQ(page_fields.size(), command_fields.size());
  for (const auto& [name, state] : command_fields) {
    const json& field = page_fields.at(name);
    EXPECT_EQ(field["value"], state.value) << name;
    EXPECT_EQ(field["enabled"] ? "sim" : "não", state.enabled) << name;
    EXPECT_EQ(field["required"] ? "sim" : "não", state.required) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeDialogTest,
    ::testing::Values(RuleCase{"Opening", {}}, RuleCase{"Summary", {{"pModelo", "2"}}},
                      RuleCase{"BackToDetailed", {{"pModelo", "2"}, {"pModelo", "1"}}},
                      RuleCase{"OtherFieldThenModel", {{"pTipoTotal", "1"}, {"pModelo", "2"}}},
                      RuleCase{"ValuesInTheDialogsForm",
                               {{"pDataInicial", "2026-03-05"}, {"pCodigoCFOP", "5.102"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServeDialogTest, SummaryModelEnablesAndRequiresTheTotalsChoiceAndDisablesTheOrder) {
  StartServer();
  const auto fields = FieldsByName(BodyOf(PostJson("/api/dialog", Changes({{"pModelo", "2"}}))));
  EXPECT_EQ(fields.at("pTipoTotal")["enabled"], true);
  EXPECT_EQ(fields.at("pTipoTotal")["required"], true);
  EXPECT_EQ(fields.at("pOrdenar")["enabled"], false);
}

// The tax field offers the kinds of the book the page prints from.
TEST_F(ServeDialogTest, TheTaxFieldOffersTheKindsOfTheBook) {
  const std::filesystem::path book = Path("livro.sqlite");
  std::filesystem::copy_file(DemoDatabase(), book);
  OpenConnection(book.string(), false)
      ->ExecuteScript("insert into IMPOSTO values (4, 'Imposto sobre Serviços', 'ISS')");
  StartServer({}, book);
  const auto dialog = Client().Get("/api/dialog");
  ASSERT_TRUE(dialog);
  ASSERT_EQ(dialog->status, 200) << dialog->body;
  const json choices = FieldsByName(BodyOf(dialog)).at("pImposto").at("choices");
  ASSERT_EQ(choices.size(), 5u) << choices;
  EXPECT_EQ(choices[0], json({{"value", "0"}, {"caption", "Todos os impostos"}}));
  EXPECT_EQ(choices[4], json({{"value", "4"}, {"caption", "ISS"}}));
}

TEST_F(ServePageTest, TheDialogOpensOnTheMonthBeforeTheServersDayAndItsRunsPrintIt) {
  StartServer({"--now", "01/01/2027 08:15"});
  const auto fields = FieldsByName(BodyOf(Client().Get("/api/dialog")));
  EXPECT_EQ(fields.at("pDataInicial")["value"], "01/12/2026");
  EXPECT_EQ(fields.at("pDataInicial")["default"], "01/12/2026 (primeiro dia do mês anterior)");
  EXPECT_EQ(fields.at("pDataFinal")["value"], "31/12/2026");
  EXPECT_EQ(fields.at("pDataFinal")["default"], "31/12/2026 (último dia do mês anterior)");
  EXPECT_EQ(fields.at("pModelo")["default"], "1");

  // A run asked without dates takes the same day: its period and its emission.
  const json run = WaitForRun(BodyOf(PostJson("/api/runs", {{"companies", {1}}}))["id"]);
  ASSERT_EQ(run["state"], "done") << run;
  EXPECT_THAT(run["summary"].get<std::string>(), HasSubstr("Período de 01/12/2026 a 31/12/2026"));
  const auto text = Client().Get(run["files"]["txt"].get<std::string>().c_str());
  ASSERT_TRUE(text);
  EXPECT_THAT(text->body, HasSubstr("Emissão: 01/01/2027 08:15"));
}

using ServeRunTest = ServeTest;

TEST_F(ServeRunTest, PrintsInAChildProcessAndServesAValidPdfWithTheOtherFiles) {
  StartServer();
  const json started =
      StartRun({{"companies", {1}}, {"params", {{"pModelo", "2"}}}, {"trace", true}});
  ASSERT_TRUE(started.contains("id")) << started;
  EXPECT_THAT(started["state"].get<std::string>(), ::testing::AnyOf("waiting", "running", "done"));
  const json run = WaitForRun(started["id"]);
  ASSERT_EQ(run["state"], "done") << run;
  EXPECT_EQ(run["done"], 1);
  EXPECT_EQ(run["total"], 1);
  EXPECT_GT(run["pages"].get<int>(), 0);
  EXPECT_EQ(run["to_write"], run["pages"]) << "the pages written are followed to the last";
  EXPECT_EQ(run["written"], run["pages"]);
  EXPECT_THAT(run["summary"].get<std::string>(), HasSubstr("empresa impressa: 1"));
  for (const char* kind : {"pdf", "txt", "xlsx", "jsonl"}) {
    EXPECT_TRUE(run["files"].contains(kind)) << kind;
  }

  const auto pdf = Client().Get(run["files"]["pdf"].get<std::string>().c_str());
  ASSERT_TRUE(pdf);
  ASSERT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  const std::string path = SaveBody(pdf, Path("served.pdf"));
  EXPECT_EQ(nrw::test_support::QpdfProblems(path), "");
  const std::string name =
      QueryColumn(DemoDatabase(), "select NOMEEMPRESA from EMPRESA where CODIGOEMPRESA = 1")[0];
  const auto words = nrw::test_support::PdfWords(path);
  for (const std::string& word : nrw::test_support::Words(name)) {
    EXPECT_THAT(words, ::testing::Contains(word));
  }
  // The run is `nrwhost run` with the page's values: the same text but for the emission time.
  const auto text = Client().Get(run["files"]["txt"].get<std::string>().c_str());
  ASSERT_TRUE(text);
  const HostResult direct =
      Run({"--company", "1", "--param", "pModelo=2", "--out", PathText("d.txt")});
  ASSERT_EQ(direct.status, 0) << direct.err;
  const std::regex emission("Emissão: [0-9/]+ [0-9:]+");
  EXPECT_TRUE(std::regex_replace(text->body, emission, "Emissão:") ==
              std::regex_replace(ReadFile(Path("d.txt")), emission, "Emissão:"))
      << "the served text is not the report of the page's values";
  const auto trace = Client().Get(run["files"]["jsonl"].get<std::string>().c_str());
  ASSERT_TRUE(trace);
  EXPECT_NE(trace->body.find(R"("op":)"), std::string::npos) << "the call log holds no call";
}

TEST_F(ServeRunTest, AFailedRunShowsTheReportsOwnMessageAndKeepsNoFile) {
  StartServer();
  const json started =
      StartRun({{"companies", {1, 2}},
                {"params", {{"pDataInicial", "01/02/2026"}, {"pDataFinal", "01/01/2026"}}}});
  const json run = WaitForRun(started["id"]);
  ASSERT_EQ(run["state"], "failed") << run;
  EXPECT_EQ(run["message"], "Data inicial deve ser inferior a data final.");
  EXPECT_TRUE(run["files"].empty());
  const std::string id = run["id"];
  const auto pdf = Client().Get(("/api/runs/" + id + "/files/pdf").c_str());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 404);
  // The server goes on.
  EXPECT_EQ(WaitForRun(StartRun({{"companies", {3}}})["id"])["state"], "done");
}

TEST_F(ServeRunTest, FinishedRunsAreRemovedAfterTheirTime) {
  StartServer({"--keep", "1"});
  const json run = WaitForRun(StartRun({{"companies", {1}}})["id"]);
  ASSERT_EQ(run["state"], "done") << run;
  const std::vector<std::filesystem::path> folders = ServerFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(folders[0] / run["id"].get<std::string>()));
  const std::string path = "/api/runs/" + run["id"].get<std::string>();
  httplib::Result gone = Client().Get(path.c_str());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (gone && gone->status == 200 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gone = Client().Get(path.c_str());
  }
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_THAT(BodyOf(gone)["error"].get<std::string>(), HasSubstr("não encontrada"));
  EXPECT_FALSE(std::filesystem::exists(folders[0] / run["id"].get<std::string>()));
}

// The status of a run once the server no longer knows it (404), or its last status after 60 s.
httplib::Result WaitUntilGone(httplib::Client http, const std::string& id) {
  const std::string path = "/api/runs/" + id;
  httplib::Result result = http.Get(path.c_str());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (result && result->status == 200 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    result = http.Get(path.c_str());
  }
  return result;
}

TEST_F(ServeRunTest, WritesTheCallLogOnlyWhenAsked) {
  StartServer();
  for (const bool asked : {false, true}) {
    json request = {{"companies", {1}}};
    if (asked) request["trace"] = true;
    const json run = WaitForRun(StartRun(request)["id"]);
    ASSERT_EQ(run["state"], "done") << run;
    EXPECT_EQ(run["files"].contains("jsonl"), asked) << run;
    EXPECT_TRUE(run["files"].contains("pdf")) << run;
    const std::filesystem::path folder = ServerFolders().at(0) / run["id"].get<std::string>();
    EXPECT_EQ(std::filesystem::exists(folder / "chamadas.jsonl"), asked);
  }
  const auto refused = PostJson("/api/runs", {{"companies", {1}}, {"trace", "sim"}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400) << refused->body;
}

// The files of the runs that ended well stay within --keep-bytes: the oldest go first, never
// the newest.
TEST_F(ServeRunTest, FinishedRunsStayWithinTheirSpaceTheOldestGoingFirst) {
  StartServer({"--keep-bytes", "1K"});
  const json first = WaitForRun(StartRun({{"companies", {1}}})["id"]);
  ASSERT_EQ(first["state"], "done") << first;
  const json second = WaitForRun(StartRun({{"companies", {2}}})["id"]);
  ASSERT_EQ(second["state"], "done") << second;
  const httplib::Result gone = WaitUntilGone(Client(), first["id"]);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404) << "the older run's files are over the space";
  const std::filesystem::path folder = ServerFolders().at(0);
  EXPECT_FALSE(std::filesystem::exists(folder / first["id"].get<std::string>()));
  const auto pdf = Client().Get(second["files"]["pdf"].get<std::string>().c_str());
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200) << "the newest run stays, even alone over the space";
}

// The runs a browser asked for are listed again after a reload (its session cookie), not those
// of another browser.
TEST_F(ServeRunTest, ListsTheRunsOfTheBrowsersSession) {
  StartServer();
  const auto page = Client().Get("/");
  ASSERT_TRUE(page);
  const std::string set_cookie = page->get_header_value("Set-Cookie");
  const std::string name = "nrw_session_" + std::to_string(Port());
  ASSERT_THAT(set_cookie, ::testing::StartsWith(name + "=")) << set_cookie;
  const std::string cookie = set_cookie.substr(0, set_cookie.find(';'));
  const auto again = Client().Get("/", {{"Cookie", cookie}});
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->has_header("Set-Cookie")) << "a browser keeps its session";

  httplib::Headers headers = PostHeaders();
  headers.emplace("Cookie", cookie);
  const json request = {{"companies", {1, 3}},
                        {"params", {{"pDataInicial", "01/01/2026"}, {"pDataFinal", "31/12/2026"}}},
                        {"description", "2 empresas · Resumido"}};
  const auto started = Client().Post("/api/runs", headers, request.dump(), "application/json");
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 202) << started->body;
  const json run = WaitForRun(BodyOf(started)["id"]);
  ASSERT_EQ(run["state"], "done") << run;
  StartRun({{"companies", {2}}});  // of no session

  const json listed = BodyOf(Client().Get("/api/runs", {{"Cookie", cookie}}));
  ASSERT_EQ(listed["runs"].size(), 1u) << listed;
  const json& entry = listed["runs"][0];
  EXPECT_EQ(entry["id"], run["id"]);
  EXPECT_EQ(entry["state"], "done");
  EXPECT_EQ(entry["description"], "2 empresas · Resumido");
  EXPECT_EQ(entry["files"], run["files"]);
  const std::string other = name + "=" + std::string(32, 'a');
  for (const httplib::Headers& stranger :
       {httplib::Headers{}, httplib::Headers{{"Cookie", other}}}) {
    const json none = BodyOf(Client().Get("/api/runs", stranger));
    EXPECT_EQ(none["runs"], json::array()) << none;
  }
}

TEST_F(ServeRunTest, StopsOnSigtermAndRemovesItsFolder) {
  StartServer();
  ASSERT_EQ(WaitForRun(StartRun({{"companies", {1}}})["id"])["state"], "done");
  ASSERT_EQ(ServerFolders().size(), 1u);
  const HostResult result = StopServer();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("encerrado"));
  EXPECT_THAT(ServerFolders(), IsEmpty());
}

// An ODBC connection string's password never reaches the page, however "odbc:" is written
// (the host takes the prefix in any case).
class ServeOdbcNameTest : public ServeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ServeOdbcNameTest, ThePageNamesTheBookWithoutItsPassword) {
  const std::string target = nrw::test_support::SqliteOdbcTarget(DemoDatabase());
  StartServer({}, std::string(GetParam()) + target.substr(5) + ";PWD=s3gredo");
  const auto page = Client().Get("/");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_THAT(page->body, HasSubstr(std::string(GetParam()) + "DRIVER="));
  EXPECT_THAT(page->body, Not(HasSubstr("s3gredo")));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, ServeOdbcNameTest, ::testing::Values("odbc:", "ODBC:"),
                         [](const auto& info) { return info.index == 0 ? "Lower" : "Upper"; });

// A book large enough that a run is still printing when the test acts on it.
class ServeLongRunTest : public ServeTest {
 protected:
  void SetUp() override {
    const HostResult demo =
        Host({"demo", "--db", PathText("grande.sqlite"), "--rows", "100000", "--seed", "5"});
    ASSERT_EQ(demo.status, 0) << demo.err;
    StartServer({"--max-runs", "1"}, Path("grande.sqlite"));
  }
  json LongRun() { return StartRun({{"companies", {1, 2, 3}}}); }
};

TEST_F(ServeLongRunTest, FollowsTheProgressAndCancelEndsTheRunningChildOrDropsAWaitingRun) {
  const json first = LongRun();
  const json second = LongRun();
  EXPECT_EQ(second["state"], "waiting") << "one run at a time";
  const json dropped =
      BodyOf(PostJson("/api/runs/" + second["id"].get<std::string>() + "/cancel", {}));
  EXPECT_EQ(dropped["state"], "canceled") << dropped;
  // The progress follows the companies printed, then Cancel ends the run halfway.
  const std::string first_id = first["id"];
  const json progress = WaitForStatus(
      first_id,
      [](const json& status) { return status["state"] != "running" || status["done"] >= 1; },
      std::chrono::seconds(180));
  ASSERT_EQ(progress["state"], "running") << progress;
  EXPECT_EQ(progress["total"], 3);
  EXPECT_GE(progress["done"], 1);
  EXPECT_LT(progress["done"], 3);
  const auto cancel = PostJson("/api/runs/" + first_id + "/cancel", {});
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->status, 200);
  const json ended = WaitForRun(first["id"]);
  EXPECT_EQ(ended["state"], "canceled") << ended;
  EXPECT_TRUE(ended["files"].empty());
  const std::vector<std::filesystem::path> folders = ServerFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folders[0] / first["id"].get<std::string>()))
      << "a cancelled run's outputs are not kept";
}

// The children of a process, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator(std::filesystem::path("/proc") /
                                                              std::to_string(pid) / "task")) {
    std::ifstream in(task.path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

TEST_F(ServeLongRunTest, ARunThatDiesFailsWithoutTakingTheServerDown) {
  const json run = LongRun();
  std::vector<pid_t> children;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (children.empty() && std::chrono::steady_clock::now() < deadline) {
    children = ChildrenOf(ServerPid());
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(children.size(), 1u);
  ::kill(children[0], SIGKILL);
  const json ended = WaitForRun(run["id"]);
  EXPECT_EQ(ended["state"], "failed") << ended;
  EXPECT_THAT(ended["message"].get<std::string>(), HasSubstr("sinal 9"));
  const auto page = Client().Get("/api/companies");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// Requests the server refuses, each with a message.
struct RefusalCase {
  const char* name;
  const char* path;
  std::string body;
  int status;
  const char* message;
};

class ServeRefusalTest : public ServeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServeRefusalTest, AnswersFourHundredsWithAMessage) {
  StartServer();
  const RefusalCase& refusal = GetParam();
  const auto result = Client().Post(refusal.path, PostHeaders(), refusal.body, "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, refusal.status) << result->body;
  const json body = BodyOf(result);
  ASSERT_TRUE(body.contains("error")) << result->body;
  EXPECT_THAT(body["error"].get<std::string>(), HasSubstr(refusal.message));
}

const std::string kDeep = std::string(50, '[') + std::string(50, ']');

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeRefusalTest,
    ::testing::Values(
        RefusalCase{"NotJson", "/api/dialog", "{changes", 400, "não é JSON"},
        RefusalCase{"TooDeep", "/api/dialog", kDeep, 400, "aninhado"},
        RefusalCase{"NoChanges", "/api/dialog", "{}", 400, "\"changes\""},
        RefusalCase{"ValueNotText", "/api/dialog", R"({"changes":[{"name":"pModelo","value":2}]})",
                    400, "deve ser um texto"},
        RefusalCase{"ValueTheFieldRefuses", "/api/dialog",
                    R"({"changes":[{"name":"pModelo","value":"3"}]})", 400,
                    "Modelo (pModelo): 3 não é aceito; use 1 = Detalhado ou 2 = Resumido"},
        RefusalCase{"UnknownField", "/api/dialog", R"({"changes":[{"name":"pNada","value":"1"}]})",
                    400, "parâmetro desconhecido: 'pNada'"},
        RefusalCase{"NameWithEquals", "/api/runs", R"({"companies":[1],"params":{"pModelo=2":""}})",
                    400, "parâmetro desconhecido"},
        RefusalCase{"DateThatDoesNotExist", "/api/runs",
                    R"({"companies":[1],"params":{"pDataFinal":"31/02/2026"}})", 400,
                    "Data final (pDataFinal): 31/02/2026 não existe"},
        RefusalCase{"NoCompany", "/api/runs", R"({"companies":[]})", 400, "ao menos uma empresa"},
        RefusalCase{"UnknownCompany", "/api/runs", R"({"companies":[1,99]})", 400,
                    "Empresa não cadastrada: 99"},
        RefusalCase{"CompanyNotANumber", "/api/runs", R"({"companies":["1; rm -rf /"]})", 400,
                    "código inteiro"},
        RefusalCase{"UnknownRun", "/api/runs/0123456789abcdef0123456789abcdef/cancel", "{}", 404,
                    "não encontrada"},
        RefusalCase{"NotARunId", "/api/runs/..%2F..%2Fetc/cancel", "{}", 404, "desconhecido"}),
    [](const auto& info) { return std::string(info.param.name); });

using ServeSafetyTest = ServeTest;

TEST_F(ServeSafetyTest, PostsWithoutThePagesCsrfTokenAreRefused) {
  StartServer();
  const std::string body = Changes({{"pModelo", "2"}}).dump();
  const std::string origin = "http://127.0.0.1:" + std::to_string(Port());
  struct Case {
    const char* name;
    httplib::Headers headers;
    const char* type;
    int status;
  };
  const std::vector<Case> cases = {
      {"none", {}, "application/json", 403},
      {"wrong", {{"X-CSRF-Token", std::string(32, '0')}}, "application/json", 403},
      {"other origin",
       {{"X-CSRF-Token", Csrf()}, {"Origin", "http://outro.exemplo"}},
       "application/json",
       403},
      {"form post", {{"X-CSRF-Token", Csrf()}, {"Origin", origin}}, "text/plain", 415},
      {"the page's", {{"X-CSRF-Token", Csrf()}, {"Origin", origin}}, "application/json", 200},
  };
  for (const Case& test_case : cases) {
    for (const char* path : {"/api/dialog", "/api/runs"}) {
      const std::string payload = std::string(path) == "/api/runs" ? "{\"companies\":[1]}" : body;
      const auto result = Client().Post(path, test_case.headers, payload, test_case.type);
      ASSERT_TRUE(result);
      const int expected =
          test_case.status == 200 && std::string(path) == "/api/runs" ? 202 : test_case.status;
      EXPECT_EQ(result->status, expected) << test_case.name << " " << path << ": " << result->body;
      if (expected >= 400) {
        EXPECT_THAT(BodyOf(result).value("error", ""), Not(IsEmpty())) << test_case.name;
      }
    }
  }
}

TEST_F(ServeSafetyTest, RefusesARequestLargerThanTheLimit) {
  StartServer();
  const std::string large = Changes({{"pCodigoCFOP", std::string(100 * 1024, '1')}}).dump();
  const auto result = Client().Post("/api/dialog", PostHeaders(), large, "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_THAT(BodyOf(result).value("error", ""), HasSubstr("grande demais"));
}

TEST_F(ServeSafetyTest, WithoutTheTokenAnswersOnlyRequestsNamingThisMachine) {
  StartServer({"--no-token"});
  EXPECT_THAT(ServerOutput(), HasSubstr("sem token de acesso"));
  for (const char* host : {"outro.exemplo", "outro.exemplo:8080", "127.0.0.1.outro.exemplo"}) {
    const auto result = Client().Get("/", {{"Host", host}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403) << host;
    EXPECT_THAT(result->body, HasSubstr("Acesso negado"));
  }
  const auto local = Client().Get("/", {{"Host", "localhost:" + std::to_string(Port())}});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
}

TEST_F(ServeSafetyTest, EveryRequestMustCarryTheToken) {
  StartServer();
  ASSERT_TRUE(std::regex_match(AccessToken(), std::regex("[0-9a-f]{32}"))) << AccessToken();
  httplib::Client bare("127.0.0.1", Port());
  for (const char* path : {"/", "/app.js", "/api/companies", "/api/dialog"}) {
    const auto missing = bare.Get(path);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 401) << path;
    const auto wrong = bare.Get(path, {{"X-Nrw-Token", std::string(32, 'a')}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403) << path;
  }
  EXPECT_THAT(bare.Get("/")->body, HasSubstr("token de acesso"));
  const auto post =
      bare.Post("/api/dialog", {{"X-CSRF-Token", Csrf()}}, "{\"changes\":[]}", "application/json");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 401) << "the CSRF token alone does not do";

  // The address printed at start: the token becomes a cookie and leaves the address.
  const auto opened = bare.Get(("/?token=" + AccessToken()).c_str());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->status, 303);
  EXPECT_EQ(opened->get_header_value("Location"), "/");
  const std::string cookie = opened->get_header_value("Set-Cookie");
  EXPECT_THAT(cookie, ::testing::StartsWith("nrw_token_" + std::to_string(Port()) + "="))
      << "the cookie of this server's port: another server of the machine keeps its own";
  EXPECT_THAT(cookie, HasSubstr("HttpOnly"));
  EXPECT_THAT(cookie, HasSubstr("SameSite=Strict"));
  const auto with_cookie =
      bare.Get("/api/companies", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(with_cookie);
  EXPECT_EQ(with_cookie->status, 200);
  const auto with_header = Client().Get("/");
  ASSERT_TRUE(with_header);
  EXPECT_EQ(with_header->status, 200);
}

// Any user of the machine reaches a port of 127.0.0.1: the token is asked there too, and the
// address that holds it is printed once.
TEST_F(ServeSafetyTest, AsksForTheTokenOnLoopbackTooAndPrintsItOnce) {
  StartServer();
  ASSERT_TRUE(std::regex_match(AccessToken(), std::regex("[0-9a-f]{32}"))) << ServerOutput();
  const std::string output = ServerOutput();
  EXPECT_EQ(output.find(AccessToken()), output.rfind(AccessToken())) << output;
  EXPECT_THAT(output, HasSubstr(Url()));
  httplib::Client bare("127.0.0.1", Port());
  for (const char* path : {"/", "/api/companies", "/api/runs"}) {
    const auto result = bare.Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << path;
  }
}

TEST_F(ServeSafetyTest, NoTokenOnlyOnLoopbackAndTheHelpSaysItIsUnsafe) {
  for (const char* address : {"0.0.0.0:0", "192.0.2.1:0", "[::]:0"}) {
    const HostResult result =
        Host({"serve", "--db", DemoDatabase().string(), "--listen", address, "--no-token"});
    EXPECT_EQ(result.status, 2) << address;
    EXPECT_THAT(result.err, HasSubstr("--no-token só vale num endereço desta máquina")) << address;
  }
  const HostResult help = Host({"serve", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("--no-token"));
  EXPECT_THAT(help.out, HasSubstr("INSEGURO numa máquina compartilhada"));
}

TEST_F(ServeSafetyTest, ASecondServerCannotShareThePort) {
  StartServer();
  const std::string address = "127.0.0.1:" + std::to_string(Port());
  const HostResult second = Host({"serve", "--db", DemoDatabase().string(), "--listen", address});
  EXPECT_EQ(second.status, 2);
  EXPECT_THAT(second.err,
              HasSubstr("não foi possível escutar em " + address + ": a porta já está em uso"));
  const auto page = Client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// A client that does not play by the rules holds neither the server's threads nor its memory.
using ServeLimitsTest = ServeTest;

std::string TokenHeader(const std::string& token) {
  return "X-Nrw-Token: " + token + "\r\n";
}

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

// 200 connections that send one header line every so often, as a slow client would: the page
// answers meanwhile, each time within a second.
TEST_F(ServeLimitsTest, SlowConnectionsDoNotStarveThePage) {
  StartServer();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawConnection>(Port()));
    ASSERT_TRUE(slow.back()->Connected());
    slow.back()->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  for (int round = 0; round < 4; ++round) {
    for (const auto& connection : slow) connection->Send("X-Devagar: 1\r\n");
    httplib::Client client = Client();
    client.set_connection_timeout(std::chrono::seconds(1));
    client.set_read_timeout(std::chrono::seconds(1));
    const auto started = std::chrono::steady_clock::now();
    const auto answer = client.Get("/api/companies");
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(answer) << "round " << round << ": no answer within 1 s";
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(took, std::chrono::seconds(1)) << "round " << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

// Headers without end are refused once past the limit, before they cost memory.
TEST_F(ServeLimitsTest, EndlessHeadersAreRefusedEarly) {
  StartServer();
  const long resident = ResidentKiB(ServerPid());
  RawConnection flood(Port());
  ASSERT_TRUE(flood.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  std::string lines;
  while (lines.size() < 64 * 1024) lines += "X-Enchimento: " + std::string(1000, 'a') + "\r\n";
  constexpr size_t kFlood = 256u * 1024 * 1024;
  size_t sent = 0;
  std::string answer;
  while (sent < kFlood && answer.empty() && flood.Send(lines)) {
    sent += lines.size();
    answer = flood.Available();
  }
  EXPECT_LT(sent, 16u * 1024 * 1024) << "the server read on";
  if (answer.empty()) answer = flood.ReadUntilClosed(std::chrono::seconds(5));
  EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 431"));
  EXPECT_THAT(answer, HasSubstr("os cabeçalhos passam de 32 KiB"));
  EXPECT_LT(ResidentKiB(ServerPid()) - resident, 16 * 1024) << "KiB more memory";
  const auto page = Client().Get("/api/companies");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// Bodies are held to one limit however they are framed; a framing the server does not read
// is refused.
struct FramingCase {
  const char* name;
  std::string head;  // after the request line, the token and the page's headers
  std::string body;
  int status;
  const char* message;
};

std::string Chunked(const std::string& body, size_t chunk) {
  std::string framed;
  for (size_t at = 0; at < body.size(); at += chunk) {
    const std::string part = body.substr(at, chunk);
    framed += fmt::format("{:x}\r\n{}\r\n", part.size(), part);
  }
  return framed + "0\r\n\r\n";
}

void PrintTo(const FramingCase& framing, std::ostream* out) {
  *out << framing.name;
}

class ServeFramingTest : public ServeTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(ServeFramingTest, HoldsEveryBodyToTheLimit) {
  StartServer();
  const FramingCase& framing = GetParam();
  RawConnection connection(Port());
  std::string request = fmt::format(
      "POST /api/dialog HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n"
      "Content-Type: application/json\r\n{}",
      Port(), TokenHeader(AccessToken()));
  for (const auto& [name, value] : PostHeaders()) request += name + ": " + value + "\r\n";
  request += framing.head + "\r\n";
  const auto started = std::chrono::steady_clock::now();
  connection.Send(request);
  connection.Send(framing.body);
  const std::string answer = connection.ReadUntilClosed(std::chrono::seconds(20));
  EXPECT_THAT(answer, ::testing::StartsWith(fmt::format("HTTP/1.1 {}", framing.status))) << answer;
  EXPECT_THAT(answer, HasSubstr(framing.message));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3))
      << "answered as soon as the request shows what it is, without reading on";
}

const std::string kChanges = R"({"changes":[{"name":"pModelo","value":"2"}]})";
const std::string kLarge =
    R"({"changes":[{"name":"pCodigoCFOP","value":")" + std::string(200 * 1024, '1') + R"("}]})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeFramingTest,
    ::testing::Values(FramingCase{"ChunkedWithinTheLimit", "Transfer-Encoding: chunked\r\n",
                                  Chunked(kChanges, 7), 200, "\"fields\""},
                      FramingCase{"ChunkedPastTheLimit", "Transfer-Encoding: chunked\r\n",
                                  Chunked(kLarge, 4096), 413, "o limite é de 64 KiB"},
                      FramingCase{"LengthPastTheLimit", "Content-Length: 524288000\r\n", "", 413,
                                  "o limite é de 64 KiB"},
                      FramingCase{"LengthAndChunked",
                                  "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
                                  Chunked(kChanges, 7), 400, "Content-Length e Transfer-Encoding"},
                      FramingCase{"TwoLengths", "Content-Length: 5\r\nContent-Length: 6\r\n", "{}",
                                  400, "dois Content-Length"},
                      FramingCase{"BadChunkSize", "Transfer-Encoding: chunked\r\n",
                                  "zz\r\n{}\r\n0\r\n\r\n", 400, "corpo em partes"},
                      FramingCase{"OtherEncoding", "Transfer-Encoding: gzip, chunked\r\n",
                                  Chunked(kChanges, 7), 501, "Transfer-Encoding não aceito"}),
    [](const auto& info) { return std::string(info.param.name); });

// A request that does not arrive whole within its time is answered 408 and closed; a connection
// that sends nothing after its answer is closed after its keep-alive time.
TEST_F(ServeLimitsTest, ClosesIncompleteRequestsAndIdleConnections) {
  StartServer();
  RawConnection headers(Port());
  headers.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + TokenHeader(AccessToken()));
  RawConnection body(Port());
  body.Send("POST /api/dialog HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n" +
            TokenHeader(AccessToken()) + "\r\n{\"changes\"");
  RawConnection idle(Port());
  idle.Send("GET /app.css HTTP/1.1\r\nHost: 127.0.0.1\r\n" + TokenHeader(AccessToken()) + "\r\n");
  std::string idle_answer;
  EXPECT_TRUE(idle.ClosedWithin(std::chrono::seconds(5 + 5), &idle_answer))
      << "the keep-alive time is 5 s";
  EXPECT_THAT(idle_answer, ::testing::StartsWith("HTTP/1.1 200"));
  for (RawConnection* incomplete : {&headers, &body}) {
    std::string answer;
    EXPECT_TRUE(incomplete->ClosedWithin(std::chrono::seconds(10 + 5), &answer))
        << "a request has 10 s to arrive";
    EXPECT_THAT(answer, ::testing::StartsWith("HTTP/1.1 408"));
    EXPECT_THAT(answer, HasSubstr("não chegou inteiro em 10 s"));
  }
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  const char* message;
};

class ServeUsageTest : public HostTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ServeUsageTest, RefusesBeforeListening) {
  std::vector<std::string> args{"serve"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const HostResult result = Host(args);
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServeUsageTest,
    ::testing::Values(
        UsageCase{"NoDatabase", {}, "indique o banco de dados com --db"},
        UsageCase{"MissingDatabase", {"--db", "nao/existe.sqlite"}, "nao/existe.sqlite"},
        UsageCase{"BadAddress", {"--db", "x.sqlite", "--listen", "127.0.0.1"}, "ENDEREÇO:PORTA"},
        UsageCase{"BadPort", {"--db", "x.sqlite", "--listen", "127.0.0.1:70000"}, "70000"},
        UsageCase{"NoRuns", {"--db", "x.sqlite", "--max-runs", "0"}, "--max-runs"},
        UsageCase{"NoKeep", {"--db", "x.sqlite", "--keep", "0"}, "--keep"},
        UsageCase{"NoKeepBytes", {"--db", "x.sqlite", "--keep-bytes", "0"}, "--keep-bytes"},
        UsageCase{"KeepBytesUnit", {"--db", "x.sqlite", "--keep-bytes", "5T"}, "'5T'"},
        UsageCase{"KeepBytesText", {"--db", "x.sqlite", "--keep-bytes", "muito"}, "512M ou 2G"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nrw::nrwhost::test_support
