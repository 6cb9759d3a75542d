#include "nrwhost/serve/serve_http.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "nrw/report/dialog_value.h"
#include "nrwhost/code_ranges.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/serve/serve_address.h"
#include "nrwhost/serve/serve_companies.h"
#include "nrwhost/serve/serve_dialog.h"
#include "nrwhost/serve/serve_page.h"
#include "nrwhost/serve/serve_runs.h"
#include "nrwhost/serve/serve_token.h"

namespace nrw::nrwhost {
namespace {

using httplib::Request;
using httplib::Response;
using HandlerResponse = httplib::Server::HandlerResponse;
using nlohmann::json;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr size_t kMaxDescription = 300;
constexpr size_t kMaxChanges = 1000;
constexpr size_t kMaxCompanies = 100000;
constexpr int kMaxJsonDepth = 4;
constexpr const char* kRunId = "([0-9a-f]{32})";
constexpr const char* kNoSuchRun = "Impressão não encontrada (ou já removida).";

// A request the server does not take, with the status and the message it gets.
class EHttpRefusal : public std::runtime_error {
 public:
  EHttpRefusal(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

std::string JsonText(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

void SendJson(Response& res, const json& value, int status = 200) {
  res.status = status;
  res.set_content(JsonText(value), kJson);
}

void SendError(const Request& req, Response& res, int status, const std::string& message) {
  res.status = status;
  if (req.path.starts_with("/api/")) {
    res.set_content(JsonText(json{{"error", message}}), kJson);
  } else {
    res.set_content(message + "\n", "text/plain; charset=utf-8");
  }
}

// The value of one cookie of the request; empty when it has none of that name.
std::string CookieValue(const Request& req, std::string_view name) {
  const std::string header = req.get_header_value("Cookie");
  std::string_view rest = header;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(';'), rest.size());
    std::string_view pair = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.substr(name.size()).starts_with('=')) {
      return std::string(pair.substr(name.size() + 1));
    }
  }
  return {};
}

// Cookies belong to a host, whatever its port: each server names its own after its port, so
// that two servers on one machine do not take each other's.
std::string TokenCookie(const TServeSite& site) {
  return fmt::format("nrw_token_{}", site.Port);
}
std::string SessionCookie(const TServeSite& site) {
  return fmt::format("nrw_session_{}", site.Port);
}

std::string CookieHeader(const std::string& name, const std::string& value) {
  return fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict", name, value);
}

std::string GivenAccessToken(const Request& req, const TServeSite& site) {
  if (req.has_header("X-Nrw-Token")) return req.get_header_value("X-Nrw-Token");
  if (req.has_param("token")) return req.get_param_value("token");
  return CookieValue(req, TokenCookie(site));
}

// The browser's session: the runs it asked for are listed again when the page reloads. Only a
// value the server could have made counts.
std::string SessionOf(const Request& req, const TServeSite& site) {
  std::string session = CookieValue(req, SessionCookie(site));
  const bool well_formed =
      session.size() == 32 && std::all_of(session.begin(), session.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      });
  return well_formed ? session : std::string();
}

json ParseBody(const Request& req) {
  const auto limit_depth = [](int depth, json::parse_event_t, json&) {
    if (depth > kMaxJsonDepth) throw EHttpRefusal(400, "Pedido inválido: JSON aninhado demais.");
    return true;
  };
  try {
    return json::parse(req.body, limit_depth);
  } catch (const json::exception& error) {
    throw EHttpRefusal(400, fmt::format("Pedido inválido: o corpo não é JSON ({}).", error.what()));
  }
}

const json& Member(const json& object, const char* name, json::value_t type, const char* what) {
  if (!object.is_object() || !object.contains(name) || object.at(name).type() != type) {
    throw EHttpRefusal(400, fmt::format("Pedido inválido: falta \"{}\", {}.", name, what));
  }
  return object.at(name);
}

std::string TextOf(const json& value, const std::string& where) {
  if (!value.is_string()) {
    throw EHttpRefusal(400, fmt::format("Pedido inválido: {} deve ser um texto.", where));
  }
  return value.get<std::string>();
}

// {"changes":[{"name":"pModelo","value":"2"}, ...]}
std::vector<TTypedValue> ChangesOf(const json& body) {
  const json& list = Member(body, "changes", json::value_t::array, "a lista das mudanças");
  if (list.size() > kMaxChanges) {
    throw EHttpRefusal(400, fmt::format("Pedido inválido: mais de {} mudanças.", kMaxChanges));
  }
  std::vector<TTypedValue> changes;
  for (size_t i = 0; i < list.size(); ++i) {
    const json& change = list[i];
    if (!change.is_object() || !change.contains("name") || !change.contains("value")) {
      throw EHttpRefusal(400, fmt::format("Pedido inválido: a mudança {} precisa de "
                                          "\"name\" e \"value\".",
                                          i + 1));
    }
    changes.emplace_back(TextOf(change["name"], fmt::format("changes[{}].name", i)),
                         TextOf(change["value"], fmt::format("changes[{}].value", i)));
  }
  return changes;
}

// {"params":{"pModelo":"2", ...}}
std::vector<TTypedValue> ParamsOf(const json& body) {
  if (!body.contains("params")) return {};
  const json& params = Member(body, "params", json::value_t::object, "os valores do diálogo");
  std::vector<TTypedValue> values;
  for (const auto& [name, value] : params.items()) {
    values.emplace_back(name, TextOf(value, fmt::format("params.{}", name)));
  }
  return values;
}

bool TraceAsked(const json& body) {
  if (!body.contains("trace")) return false;
  return Member(body, "trace", json::value_t::boolean, "sim ou não (true/false)").get<bool>();
}

// The page's words for the run ("3 empresas · Resumido · 01/01/2026 a 31/01/2026").
std::string DescriptionOf(const json& body) {
  if (!body.contains("description")) return {};
  std::string text = TextOf(body["description"], "description");
  if (text.size() > kMaxDescription) {
    throw EHttpRefusal(
        400, fmt::format("Pedido inválido: a descrição passa de {} bytes.", kMaxDescription));
  }
  return text;
}

std::vector<int64_t> CompanyCodesOf(const json& body) {
  const json& list = Member(body, "companies", json::value_t::array, "a lista das empresas");
  if (list.empty()) throw EHttpRefusal(400, "Escolha ao menos uma empresa.");
  if (list.size() > kMaxCompanies) throw EHttpRefusal(400, "Pedido inválido: empresas demais.");
  std::set<int64_t> codes;
  for (const json& code : list) {
    if (!code.is_number_integer()) {
      throw EHttpRefusal(400, "Pedido inválido: cada empresa é um código inteiro.");
    }
    codes.insert(code.get<int64_t>());
  }
  return {codes.begin(), codes.end()};
}

void CheckCompaniesExist(const std::vector<int64_t>& codes,
                         const std::vector<TCompanyEntry>& companies) {
  std::vector<int64_t> unknown;
  for (const int64_t code : codes) {
    const bool known =
        std::any_of(companies.begin(), companies.end(),
                    [code](const TCompanyEntry& entry) { return entry.Codigo == code; });
    if (!known) unknown.push_back(code);
  }
  if (unknown.empty()) return;
  throw EHttpRefusal(
      400, fmt::format("{}: {}",
                       unknown.size() == 1 ? "Empresa não cadastrada" : "Empresas não cadastradas",
                       fmt::join(unknown, ", ")));
}

const char* StateName(TRunState state) {
  switch (state) {
    case TRunState::Waiting:
      return "waiting";
    case TRunState::Running:
      return "running";
    case TRunState::Done:
      return "done";
    case TRunState::Failed:
      return "failed";
    case TRunState::Canceled:
      return "canceled";
  }
  return "";
}

struct TFileKind {
  const char* Name;
  TRunFile File;
  const char* ContentType;
  const char* Disposition;
};

constexpr TFileKind kFileKinds[] = {
    {"pdf", TRunFile::Pdf, "application/pdf", "inline"},
    {"txt", TRunFile::Text, "text/plain; charset=utf-8", "inline"},
    {"xlsx", TRunFile::Sheet, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     "attachment"},
    {"jsonl", TRunFile::Trace, "text/plain; charset=utf-8", "inline"},
};

const TFileKind& KindOf(TRunFile file) {
  return *std::find_if(std::begin(kFileKinds), std::end(kFileKinds),
                       [file](const TFileKind& kind) { return kind.File == file; });
}

json StatusJson(const TRunStatus& status) {
  json files = json::object();
  for (const TRunFile file : status.Files) {
    files[KindOf(file).Name] = fmt::format("/api/runs/{}/files/{}", status.Id, KindOf(file).Name);
  }
  return {{"id", status.Id},
          {"description", status.Description},
          {"state", StateName(status.State)},
          {"done", status.Done},
          {"total", status.Total},
          {"written", status.Written},
          {"to_write", status.ToWrite},
          {"message", status.Message},
          {"warnings", status.Warnings},
          {"summary", status.Summary},
          {"pages", status.Pages},
          {"files", files}};
}

json StatesJson(const std::vector<TDialogFieldState>& states) {
  json fields = json::array();
  for (const TDialogFieldState& state : states) {
    fields.push_back({{"name", state.Name},
                      {"value", state.Value},
                      {"enabled", state.Enabled},
                      {"required", state.Required}});
  }
  return fields;
}

json DialogJson(const report::TReportTemplate& report_template,
                const std::vector<TDialogFieldState>& states) {
  json fields = json::array();
  for (size_t i = 0; i < report_template.Dialog.size(); ++i) {
    const report::DialogField& field = report_template.Dialog[i];
    json choices = json::array();
    for (const report::DialogChoice& choice : field.Choices) {
      choices.push_back({{"value", choice.Value}, {"caption", choice.Caption}});
    }
    json entry = {{"name", field.Name},
                  {"caption", field.Caption},
                  {"kind", report::DialogKindText(field)},
                  {"accepts", report::ExpectedDialogForm(field)},
                  {"default", report::DialogDefaultText(field)},
                  {"choices", choices}};
    if (i < states.size()) {
      entry["value"] = states[i].Value;
      entry["enabled"] = states[i].Enabled;
      entry["required"] = states[i].Required;
    }
    fields.push_back(std::move(entry));
  }
  return {{"fields", fields}};
}

void SendFile(Response& res, const std::filesystem::path& path, const TFileKind& kind) {
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!*file || error) throw EHttpRefusal(404, "Arquivo não encontrado (já removido?).");
  res.set_header("Content-Disposition", fmt::format("{}; filename=\"{}\"", kind.Disposition,
                                                    TRunQueue::FileName(kind.File)));
  res.set_content_provider(
      static_cast<size_t>(size), kind.ContentType,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        const std::streamsize got = file->gcount();
        return got > 0 && sink.write(buffer, static_cast<size_t>(got));
      });
}

class TServeRoutes {
 public:
  TServeRoutes(const TServeSite& site, TDialogService& dialog, TRunQueue& runs)
      : site_(site), dialog_(dialog), runs_(runs) {
    Page();  // a dialog the plug-in cannot open fails the server now, not at the first page
  }

  HandlerResponse Screen(const Request& req, Response& res) const;
  void Install(httplib::Server& server);

 private:
  // Runs a handler, turning what it raises into the answer the client reads.
  template <class Handler>
  httplib::Server::Handler Guarded(Handler handler) {
    return [handler](const Request& req, Response& res) {
      try {
        handler(req, res);
      } catch (const EHttpRefusal& refusal) {
        SendError(req, res, refusal.Status(), refusal.what());
      } catch (const EUsage& error) {
        SendError(req, res, 400, error.what());
      } catch (const EReportFailed& error) {
        SendError(req, res, 422, error.what());
      } catch (const ERunQueueFull& error) {
        SendError(req, res, 503, error.what());
      } catch (const std::exception& error) {
        SendError(req, res, 500, error.what());
      }
    };
  }

  bool ScreenAccess(const Request& req, Response& res) const;
  bool ScreenPost(const Request& req, Response& res) const;
  void StartRun(const Request& req, Response& res);
  TRunStatus StatusOrRefuse(const std::string& id) const;
  // Made for each request: the dialog's defaults may name a day (the previous month's first),
  // and a server outlives days.
  std::string Page() const;

  const TServeSite& site_;
  TDialogService& dialog_;
  TRunQueue& runs_;
};

std::string TServeRoutes::Page() const {
  TDialogOpening opening = dialog_.Open();
  return RenderPage(opening.Template,
                    {site_.DisplayName, site_.CsrfToken, std::move(opening.States)});
}

// False when the request was refused (the answer is in `res`).
bool TServeRoutes::ScreenAccess(const Request& req, Response& res) const {
  if (site_.AccessToken.empty()) {
    if (IsLoopbackHostHeader(req.get_header_value("Host"))) return true;
    SendError(req, res, 403,
              "Acesso negado: este servidor atende só pelo endereço desta máquina (127.0.0.1 ou "
              "localhost).");
    return false;
  }
  const std::string token = GivenAccessToken(req, site_);
  if (token.empty()) {
    SendError(req, res, 401,
              "Acesso negado: falta o token de acesso. Abra o endereço com ?token= que o "
              "nrwhost serve mostrou ao iniciar.");
    return false;
  }
  if (!SameToken(token, site_.AccessToken)) {
    SendError(req, res, 403, "Acesso negado: token de acesso inválido.");
    return false;
  }
  return true;
}

bool TServeRoutes::ScreenPost(const Request& req, Response& res) const {
  if (req.method == "GET" || req.method == "HEAD") return true;
  if (!SameToken(req.get_header_value("X-CSRF-Token"), site_.CsrfToken)) {
    SendError(req, res, 403,
              "Pedido recusado: falta o token CSRF da página (X-CSRF-Token). Recarregue a página.");
    return false;
  }
  const std::string origin = req.get_header_value("Origin");
  if (!origin.empty() && origin != "http://" + req.get_header_value("Host")) {
    SendError(req, res, 403, "Pedido recusado: veio de outra origem que não a página.");
    return false;
  }
  if (!req.get_header_value("Content-Type").starts_with("application/json")) {
    SendError(req, res, 415, "Pedido recusado: o corpo deve ser JSON (application/json).");
    return false;
  }
  return true;
}

HandlerResponse TServeRoutes::Screen(const Request& req, Response& res) const {
  if (!ScreenAccess(req, res) || !ScreenPost(req, res)) return HandlerResponse::Handled;
  if (!site_.AccessToken.empty() && req.path == "/" && req.has_param("token")) {
    // The token goes into a cookie the page's own requests carry, and out of the address bar.
    res.set_header("Set-Cookie", CookieHeader(TokenCookie(site_), site_.AccessToken));
    res.set_redirect("/", 303);
    return HandlerResponse::Handled;
  }
  return HandlerResponse::Unhandled;
}

void TServeRoutes::StartRun(const Request& req, Response& res) {
  const json body = ParseBody(req);
  const std::vector<int64_t> codes = CompanyCodesOf(body);
  const std::vector<TDialogValue> values = dialog_.Accepted(ParamsOf(body));
  CheckCompaniesExist(codes, ReadCompanyList(site_.Database));
  std::vector<std::string> arguments{"--db", site_.Database, "--company",
                                     CodeRangesText(codes, ",")};
  for (const TDialogValue& value : values) {
    arguments.insert(arguments.end(), {"--param", value.Name + "=" + value.Value});
  }
  arguments.insert(arguments.end(), site_.RunOptions.begin(), site_.RunOptions.end());
  const std::string id = runs_.Submit(
      {std::move(arguments), TraceAsked(body), SessionOf(req, site_), DescriptionOf(body)});
  SendJson(res, StatusJson(StatusOrRefuse(id)), 202);
}

TRunStatus TServeRoutes::StatusOrRefuse(const std::string& id) const {
  std::optional<TRunStatus> status = runs_.Status(id);
  if (!status) throw EHttpRefusal(404, kNoSuchRun);
  return *status;
}

void TServeRoutes::Install(httplib::Server& server) {
  server.Get("/", Guarded([this](const Request& req, Response& res) {
               if (SessionOf(req, site_).empty()) {
                 res.set_header("Set-Cookie", CookieHeader(SessionCookie(site_), RandomToken()));
               }
               res.set_header(
                   "Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                   "frame-src 'self'; img-src 'self' data:; base-uri 'none'; form-action 'none'; "
                   "frame-ancestors 'none'");
               res.set_content(Page(), "text/html; charset=utf-8");
             }));
  server.Get("/app.css", Guarded([](const Request&, Response& res) {
               res.set_content(std::string(PageStyle()), "text/css; charset=utf-8");
             }));
  server.Get("/app.js", Guarded([](const Request&, Response& res) {
               res.set_content(std::string(PageScript()), "text/javascript; charset=utf-8");
             }));
  server.Get("/api/companies", Guarded([this](const Request&, Response& res) {
               json list = json::array();
               for (const TCompanyEntry& company : ReadCompanyList(site_.Database)) {
                 list.push_back(
                     {{"codigo", company.Codigo}, {"nome", company.Nome}, {"cnpj", company.Cnpj}});
               }
               SendJson(res, {{"companies", list}});
             }));
  server.Get("/api/dialog", Guarded([this](const Request&, Response& res) {
               const TDialogOpening opening = dialog_.Open();
               SendJson(res, DialogJson(opening.Template, opening.States));
             }));
  server.Post("/api/dialog", Guarded([this](const Request& req, Response& res) {
                const std::vector<TDialogValue> changes =
                    dialog_.Accepted(ChangesOf(ParseBody(req)));
                SendJson(res, {{"fields", StatesJson(dialog_.Play(changes))}});
              }));
  server.Post("/api/runs",
              Guarded([this](const Request& req, Response& res) { StartRun(req, res); }));
  server.Get("/api/runs", Guarded([this](const Request& req, Response& res) {
               json list = json::array();
               for (const TRunStatus& status : runs_.SessionRuns(SessionOf(req, site_))) {
                 list.push_back(StatusJson(status));
               }
               SendJson(res, {{"runs", list}});
             }));
  server.Get(fmt::format("/api/runs/{}", kRunId),
             Guarded([this](const Request& req, Response& res) {
               SendJson(res, StatusJson(StatusOrRefuse(req.matches[1])));
             }));
  server.Post(fmt::format("/api/runs/{}/cancel", kRunId),
              Guarded([this](const Request& req, Response& res) {
                const std::string id = req.matches[1];
                if (!runs_.Cancel(id)) throw EHttpRefusal(404, kNoSuchRun);
                SendJson(res, StatusJson(StatusOrRefuse(id)));
              }));
  server.Get(fmt::format("/api/runs/{}/files/(pdf|txt|xlsx|jsonl)", kRunId),
             Guarded([this](const Request& req, Response& res) {
               const std::string kind_name = req.matches[2];
               const TFileKind& kind =
                   *std::find_if(std::begin(kFileKinds), std::end(kFileKinds),
                                 [&](const TFileKind& entry) { return kind_name == entry.Name; });
               const auto path = runs_.File(req.matches[1], kind.File);
               if (!path)
                 throw EHttpRefusal(
                     404, "Arquivo não encontrado (a impressão não o gravou ou já foi removida).");
               SendFile(res, *path, kind);
             }));
}

std::string StatusText(int status, size_t max_body) {
  switch (status) {
    case 400:
      return "Pedido HTTP inválido.";
    case 404:
      return "Endereço desconhecido.";
    case 413:
      return fmt::format("Pedido grande demais: o limite é de {} KiB.", max_body / 1024);
    default:
      return fmt::format("Pedido recusado (HTTP {}).", status);
  }
}

}  // namespace

void InstallServeRoutes(httplib::Server& server, const TServeSite& site, TDialogService& dialog,
                        TRunQueue& runs) {
  auto routes = std::make_shared<TServeRoutes>(site, dialog, runs);
  server.set_payload_max_length(site.MaxBody);
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"},
                              {"X-Frame-Options", "SAMEORIGIN"},
                              {"Cache-Control", "no-store"}});
  server.set_pre_routing_handler(
      [routes](const Request& req, Response& res) { return routes->Screen(req, res); });
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [max_body = site.MaxBody](const Request& req, Response& res) {
        if (!res.body.empty()) return HandlerResponse::Unhandled;
        SendError(req, res, res.status, StatusText(res.status, max_body));
        return HandlerResponse::Handled;
      }));
  server.set_exception_handler([](const Request& req, Response& res, std::exception_ptr error) {
    std::string message = "Erro interno do servidor.";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& raised) {
      message = raised.what();
    } catch (...) {
    }
    SendError(req, res, 500, message);
  });
  routes->Install(server);
}

}  // namespace nrw::nrwhost
