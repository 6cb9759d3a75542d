// A headless Chromium driven through chromedriver's WebDriver HTTP API, for the browser tests of
// `nrwhost serve`. Both are Debian's (chromium, chromium-driver). chromedriver listens on a free
// port of 127.0.0.1; the browser starts with a new empty profile in the scratch folder, without
// networking of its own (no updates, sync or QUIC). Waits are bounded; a step that fails raises
// std::runtime_error with chromedriver's message.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace nrw::nrwhost::test_support {

class WebDriver {
 public:
  explicit WebDriver(const std::filesystem::path& scratch);
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  void Open(const std::string& url);
  // The element the CSS selector finds (waiting for it to appear); its WebDriver id.
  std::string Find(const std::string& css);
  void Click(const std::string& element);
  void Clear(const std::string& element);
  // Keys typed into the element; "\xEE\x80\x84" (U+E004) is the Tab key.
  void Type(const std::string& element, const std::string& text);
  bool Enabled(const std::string& element);
  // A script run in the page (`return ...;`) and its result.
  nlohmann::json Run(const std::string& script);
  // Waits until the script returns true; false after `limit`.
  bool WaitUntil(const std::string& script,
                 std::chrono::milliseconds limit = std::chrono::seconds(60));
  // The browser window's outer size, in CSS pixels.
  void SetWindowSize(int width, int height);
  std::string ScreenshotPng();  // what the window shows, as PNG bytes

 private:
  nlohmann::json Call(const std::string& method, const std::string& path,
                      const nlohmann::json& body = nullptr);

  pid_t driver_ = -1;
  int port_ = 0;
  std::string session_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace nrw::nrwhost::test_support
