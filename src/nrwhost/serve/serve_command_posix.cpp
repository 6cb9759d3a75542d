#include <fmt/format.h>
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>
#include <utility>

#include "nrw/data/connection.h"
#include "nrw/data/odbc_connection.h"
#include "nrw/data/server_url.h"
#include "nrw/rtl/system_error.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/host_process.h"
#include "nrwhost/report_setup.h"
#include "nrwhost/serve/serve_address.h"
#include "nrwhost/serve/serve_command.h"
#include "nrwhost/serve/serve_companies.h"
#include "nrwhost/serve/serve_connections.h"
#include "nrwhost/serve/serve_dialog.h"
#include "nrwhost/serve/serve_http.h"
#include "nrwhost/serve/serve_runs.h"
#include "nrwhost/serve/serve_token.h"
#include "nrwhost/tax_kind_choices.h"

namespace nrw::nrwhost {
namespace {

constexpr int kMaxParallelRuns = 64;
constexpr int kMaxWaitingRuns = 16;
constexpr auto kCancelGrace = std::chrono::seconds(3);

// SIGINT and SIGTERM held back from every thread the server starts, and taken by one thread
// that asks the server to stop. Signals still pending at the end are taken too, so that putting
// the old mask back does not end the program halfway through its clean-up.
class TStopSignals {
 public:
  TStopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
  }
  ~TStopSignals() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    const timespec now{0, 0};
    while (sigtimedwait(&signals_, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  bool Received() const { return received_; }
  void Watch(std::function<void()> on_signal) {
    watcher_ = std::thread([this, on_signal = std::move(on_signal)] {
      const timespec tick{0, 50'000'000};
      while (!done_) {
        if (sigtimedwait(&signals_, nullptr, &tick) > 0) {
          received_ = true;
          on_signal();
        }
      }
    });
  }

 private:
  sigset_t signals_;
  sigset_t previous_;
  std::atomic<bool> done_{false};
  std::atomic<bool> received_{false};
  std::thread watcher_;
};

TListenAddress CheckedAddress(const TServeOptions& options) {
  const TListenAddress address = ParseListenAddress(options.Listen);
  if (!address.Loopback && options.NoToken) {
    throw EUsage(
        fmt::format("--no-token só vale num endereço desta máquina (127.0.0.1, [::1] ou "
                    "localhost); em {} o token de acesso é obrigatório",
                    options.Listen));
  }
  return address;
}

// "1G", "512M", "64K" (1024-based) or a number of bytes.
uint64_t ParseKeepBytes(const std::string& text) {
  const auto refuse = [&text] {
    return EUsage(fmt::format(
        "--keep-bytes: use um tamanho como 512M ou 2G (K, M e G de 1024), ao menos 1; recebeu '{}'",
        text));
  };
  std::string_view digits = text;
  uint64_t unit = 1;
  if (!digits.empty()) {
    const char suffix = static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back())));
    const std::string_view units = "KMG";
    if (const size_t at = units.find(suffix); at != std::string_view::npos) {
      unit = uint64_t{1} << (10 * (at + 1));
      digits.remove_suffix(1);
    }
  }
  uint64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      count == 0 || count > std::numeric_limits<uint64_t>::max() / unit) {
    throw refuse();
  }
  return count * unit;
}

void CheckOptions(const TServeOptions& options) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
  if (options.MaxRuns < 1 || options.MaxRuns > kMaxParallelRuns) {
    throw EUsage(fmt::format("--max-runs: use de 1 a {} impressões ao mesmo tempo; recebeu {}",
                             kMaxParallelRuns, options.MaxRuns));
  }
  if (options.Keep < 1) {
    throw EUsage(fmt::format("--keep: os segundos que os arquivos ficam, ao menos 1; recebeu {}",
                             options.Keep));
  }
  ParseKeepBytes(options.KeepBytes);
}

// The database as the page shows it: never a password.
std::string DisplayName(const std::string& database) {
  return ShownTarget(database);
}

std::vector<std::string> RunOptions(const TServeOptions& options) {
  std::vector<std::string> arguments;
  if (!options.Plugin.empty()) arguments.insert(arguments.end(), {"--plugin", options.Plugin});
  if (!options.Template.empty()) {
    arguments.insert(arguments.end(), {"--template", options.Template});
  }
  if (!options.Now.empty()) arguments.insert(arguments.end(), {"--now", options.Now});
  return arguments;
}

std::filesystem::path Program() {
  std::filesystem::path program = ExecutablePath();
  if (program.empty()) throw EUsage("o sistema não diz onde está o nrwhost: não há como imprimir");
  return program;
}

// Why a bind failed, in the user's words where the reason is a usual one.
std::string BindFailure(int error) {
  switch (error) {
    case EADDRINUSE:
      return "a porta já está em uso";
    case EACCES:
      return "sem permissão para essa porta";
    case EADDRNOTAVAIL:
      return "o endereço não é desta máquina";
    default:
      return SysErrorMessage(error);
  }
}

int Bind(TGuardedHttpServer& server, const TListenAddress& address) {
  // Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second server (or any
  // program of the same user) share the port and take part of the requests.
  server.set_socket_options([](int socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  errno = 0;
  const int port = address.Port == 0
                       ? server.bind_to_any_port(address.Host)
                       : (server.bind_to_port(address.Host, address.Port) ? address.Port : -1);
  if (port < 0) {
    throw EUsage(fmt::format("não foi possível escutar em {}:{}: {}", UrlHost(address),
                             address.Port, BindFailure(errno)));
  }
  server.WidenListenQueue();
  return port;
}

void PrintAddress(std::ostream& out, const TListenAddress& address, int port,
                  const std::string& token) {
  const std::string url = fmt::format("http://{}:{}/", UrlHost(address), port);
  if (token.empty()) {
    out << fmt::format("nrwhost serve: a página está em {}\n", url);
    out << "nrwhost serve: sem token de acesso: qualquer usuário desta máquina pode usar a "
           "página.\n";
  } else {
    out << fmt::format("nrwhost serve: a página está em {}?token={}\n", url, token);
    out << "nrwhost serve: quem tiver esse endereço usa a página; vale até o servidor encerrar.\n";
  }
  out << "nrwhost serve: Ctrl-C encerra (as impressões em andamento são canceladas).\n";
  out.flush();
}

}  // namespace

void RunServe(const TServeOptions& options, std::ostream& out) {
  CheckOptions(options);
  const TListenAddress address = CheckedAddress(options);
  const std::filesystem::path program = Program();
  report::TReportTemplate report_template = LoadTemplate(TemplatePathFor(options.Template));
  ReadCompanyList(options.Database);  // the book opens and lists its companies
  OfferTaxKinds(report_template, BookTaxKinds(options.Database));
  TDialogService dialog(PluginPathFor(options.Plugin), std::move(report_template), options.Now);

  // Before the first thread: every thread the server starts inherits the blocked signals.
  TStopSignals signals;
  TRunQueueSettings queue;
  queue.Program = program;
  queue.Folder = std::filesystem::temp_directory_path() / ("nrwhost-serve-" + RandomToken());
  queue.MaxRunning = options.MaxRuns;
  queue.MaxWaiting = kMaxWaitingRuns;
  queue.Keep = std::chrono::seconds(options.Keep);
  queue.KeepBytes = ParseKeepBytes(options.KeepBytes);
  queue.CancelGrace = kCancelGrace;
  TRunQueue runs(queue);

  TServeSite site;
  site.Database = options.Database;
  site.DisplayName = DisplayName(options.Database);
  site.AccessToken = options.NoToken ? std::string() : RandomToken();
  site.CsrfToken = RandomToken();
  site.RunOptions = RunOptions(options);
  TConnectionLimits limits;
  limits.MaxBody = site.MaxBody;
  TGuardedHttpServer server(limits);
  const int port = Bind(server, address);
  site.Port = port;
  InstallServeRoutes(server, site, dialog, runs);
  PrintAddress(out, address, port, site.AccessToken);
  signals.Watch([&server] { server.stop(); });
  if (!signals.Received()) server.listen_after_bind();
  out << "nrwhost serve: encerrado.\n";
}

}  // namespace nrw::nrwhost
