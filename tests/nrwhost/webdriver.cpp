#include "webdriver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace nrw::nrwhost::test_support {
namespace {

using nlohmann::json;

constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kFindLimit = std::chrono::seconds(60);

// A port of 127.0.0.1 that nothing listens on now.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free port for chromedriver");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

pid_t StartDriver(int port, const std::filesystem::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> storage{"chromedriver", "--port=" + std::to_string(port)};
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, "chromedriver", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start chromedriver (package chromium-driver)");
  return pid;
}

json BrowserCapabilities(const std::filesystem::path& profile) {
  json args = {"--headless",
               "--disable-gpu",
               "--disable-quic",
               "--no-first-run",
               "--disable-background-networking",
               "--disable-component-update",
               "--disable-sync",
               "--window-size=1400,1050",
               "--user-data-dir=" + profile.string()};
  // Chromium's sandbox does not start for root; as any other user it stays on.
  if (::geteuid() == 0) args.push_back("--no-sandbox");
  return {{"capabilities",
           {{"alwaysMatch",
             {{"browserName", "chrome"},
              {"goog:chromeOptions", {{"binary", "/usr/bin/chromium"}, {"args", args}}}}}}}};
}

std::string DecodeBase64(const std::string& text) {
  std::string bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

WebDriver::WebDriver(const std::filesystem::path& scratch) : port_(FreePort()) {
  driver_ = StartDriver(port_, scratch / "chromedriver.log");
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_read_timeout(std::chrono::seconds(60));
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (true) {
    const auto status = client_->Get("/status");
    if (status && status->status == 200) break;
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("chromedriver did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const json session = Call("POST", "/session", BrowserCapabilities(scratch / "chromium-profile"));
  session_ = session.at("sessionId");
}

WebDriver::~WebDriver() {
  try {
    if (!session_.empty()) Call("DELETE", "/session/" + session_);
  } catch (const std::exception&) {
  }
  client_.reset();
  ::kill(driver_, SIGTERM);
  ::waitpid(driver_, nullptr, 0);
}

json WebDriver::Call(const std::string& method, const std::string& path, const json& body) {
  const std::string text = body.is_null() ? "{}" : body.dump();
  httplib::Result result = method == "GET" ? client_->Get(path.c_str())
                           : method == "DELETE"
                               ? client_->Delete(path.c_str())
                               : client_->Post(path.c_str(), text, "application/json");
  if (!result) throw std::runtime_error("chromedriver did not answer " + method + " " + path);
  const json answer = json::parse(result->body, nullptr, false);
  if (answer.is_discarded() || !answer.contains("value")) {
    throw std::runtime_error("chromedriver: " + result->body);
  }
  const json& value = answer["value"];
  if (value.is_object() && value.contains("error")) {
    throw std::runtime_error(value["error"].get<std::string>() + ": " +
                             value.value("message", std::string()));
  }
  return value;
}

void WebDriver::Open(const std::string& url) {
  Call("POST", "/session/" + session_ + "/url", {{"url", url}});
}

std::string WebDriver::Find(const std::string& css) {
  const auto deadline = std::chrono::steady_clock::now() + kFindLimit;
  while (true) {
    try {
      const json found = Call("POST", "/session/" + session_ + "/element",
                              {{"using", "css selector"}, {"value", css}});
      return found.at(kElementKey);
    } catch (const std::runtime_error&) {
      if (std::chrono::steady_clock::now() > deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void WebDriver::Click(const std::string& element) {
  Call("POST", "/session/" + session_ + "/element/" + element + "/click", json::object());
}

void WebDriver::Clear(const std::string& element) {
  Call("POST", "/session/" + session_ + "/element/" + element + "/clear", json::object());
}

void WebDriver::Type(const std::string& element, const std::string& text) {
  Call("POST", "/session/" + session_ + "/element/" + element + "/value", {{"text", text}});
}

bool WebDriver::Enabled(const std::string& element) {
  return Call("GET", "/session/" + session_ + "/element/" + element + "/enabled").get<bool>();
}

json WebDriver::Run(const std::string& script) {
  return Call("POST", "/session/" + session_ + "/execute/sync",
              {{"script", script}, {"args", json::array()}});
}

bool WebDriver::WaitUntil(const std::string& script, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Run(script) == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void WebDriver::SetWindowSize(int width, int height) {
  Call("POST", "/session/" + session_ + "/window/rect", {{"width", width}, {"height", height}});
}

std::string WebDriver::ScreenshotPng() {
  return DecodeBase64(Call("GET", "/session/" + session_ + "/screenshot").get<std::string>());
}

}  // namespace nrw::nrwhost::test_support
