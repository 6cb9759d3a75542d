#include "serve_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <regex>
#include <thread>

namespace nrw::nrwhost::test_support {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(60);

// The page's address in what the server printed: "... http://127.0.0.1:PORT/[?token=T]".
bool FindAddress(const std::string& output, std::string& url, int& port, std::string& token) {
  static const std::regex address(R"((http://127\.0\.0\.1:(\d+)/(\?token=([0-9a-f]+))?))");
  std::smatch match;
  if (!std::regex_search(output, match, address)) return false;
  url = match[1];
  port = std::stoi(match[2]);
  token = match[4];
  return true;
}

// An environment variable set for the scope (the programs started in it inherit it).
class TemporaryVariable {
 public:
  TemporaryVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name); old != nullptr) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TemporaryVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  TemporaryVariable(const TemporaryVariable&) = delete;
  TemporaryVariable& operator=(const TemporaryVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using Clock = std::chrono::steady_clock;

}  // namespace

RawConnection::RawConnection(int port) {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket_);
    socket_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (socket_ >= 0) ::close(socket_);
}

bool RawConnection::Send(std::string_view bytes, std::chrono::milliseconds wait) {
  while (!bytes.empty()) {
    pollfd entry{socket_, POLLOUT, 0};
    if (::poll(&entry, 1, static_cast<int>(wait.count())) <= 0) return false;
    const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (sent > 0) bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

std::string RawConnection::Available() {
  std::string got;
  char chunk[16384];
  for (ssize_t n; (n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) {
    got.append(chunk, static_cast<size_t>(n));
  }
  return got;
}

bool RawConnection::ClosedWithin(std::chrono::milliseconds limit, std::string* answer) {
  const auto deadline = Clock::now() + limit;
  char chunk[16384];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket_, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    if (n > 0 && answer != nullptr) answer->append(chunk, static_cast<size_t>(n));
  }
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds limit) {
  std::string answer;
  ClosedWithin(limit, &answer);
  return answer;
}

ServeTest::~ServeTest() {
  if (server_) StopServer();
}

void ServeTest::StartServer(const std::vector<std::string>& args,
                            const std::filesystem::path& database) {
  std::vector<std::string> all{"serve", "--db", database.string(), "--listen", "127.0.0.1:0"};
  all.insert(all.end(), args.begin(), args.end());
  // Its own folder for what it prints: the tests run other hosts in the scratch folder meanwhile.
  std::filesystem::create_directories(dir_ / "server");
  {
    // Its temporary folder goes into the scratch folder, where the tests can see it.
    const TemporaryVariable tmpdir("TMPDIR", dir_.string());
    server_ = std::make_unique<BackgroundHost>(all, dir_ / "server");
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!FindAddress(server_->OutputSoFar(), url_, port_, token_)) {
    if (std::chrono::steady_clock::now() > deadline || ::kill(server_->Pid(), 0) != 0) {
      const HostResult result = StopServer();
      FAIL() << "the server printed no address: " << result.out << result.err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

HostResult ServeTest::StopServer() {
  server_->Signal(SIGTERM);
  HostResult result = server_->Wait();
  server_.reset();
  return result;
}

httplib::Client ServeTest::Client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(std::chrono::seconds(30));
  if (!token_.empty()) client.set_default_headers({{"X-Nrw-Token", token_}});
  return client;
}

std::string ServeTest::Csrf() {
  if (!csrf_.empty()) return csrf_;
  const auto page = Client().Get("/");
  static const std::regex meta(R"re(<meta name="csrf-token" content="([0-9a-f]+)">)re");
  std::smatch match;
  if (page && std::regex_search(page->body, match, meta)) csrf_ = match[1];
  EXPECT_FALSE(csrf_.empty()) << "the page holds no CSRF token";
  return csrf_;
}

httplib::Headers ServeTest::PostHeaders() {
  return {{"X-CSRF-Token", Csrf()}, {"Origin", "http://127.0.0.1:" + std::to_string(port_)}};
}

httplib::Result ServeTest::PostJson(const std::string& path, const json& body) {
  return Client().Post(path.c_str(), PostHeaders(), body.dump(), "application/json");
}

json ServeTest::BodyOf(const httplib::Result& result) {
  if (!result) return nullptr;
  return json::parse(result->body, nullptr, false);
}

json ServeTest::StartRun(json request) {
  for (const auto& [name, date] :
       {std::pair{"pDataInicial", "01/01/2026"}, std::pair{"pDataFinal", "31/12/2026"}}) {
    if (!request["params"].contains(name)) request["params"][name] = date;
  }
  const auto result = PostJson("/api/runs", request);
  EXPECT_TRUE(result && result->status == 202) << (result ? result->body : "no answer");
  return BodyOf(result);
}

json ServeTest::WaitForStatus(const std::string& id, const std::function<bool(const json&)>& until,
                              std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  json status;
  while (std::chrono::steady_clock::now() < deadline) {
    status = BodyOf(Client().Get(("/api/runs/" + id).c_str()));
    if (!status.is_object() || until(status)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return status;
}

json ServeTest::WaitForRun(const std::string& id, std::chrono::seconds limit) {
  return WaitForStatus(
      id,
      [](const json& status) {
        const std::string state = status.value("state", "");
        return state == "done" || state == "failed" || state == "canceled";
      },
      limit);
}

std::string ServeTest::ServerOutput() const {
  return server_ ? server_->OutputSoFar() : std::string();
}

std::vector<std::filesystem::path> ServeTest::ServerFolders() const {
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    if (entry.path().filename().string().starts_with("nrwhost-serve-")) {
      folders.push_back(entry.path());
    }
  }
  return folders;
}

}  // namespace nrw::nrwhost::test_support
