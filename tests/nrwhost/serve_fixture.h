// Tests of `nrwhost serve`: a server started for the test on a free port of 127.0.0.1, on the
// suite's demo database, its temporary folder inside the test's scratch folder; HTTP clients
// for it and the page's CSRF token; stopped with SIGTERM at the end.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_fixture.h"

namespace nrw::nrwhost::test_support {

using nlohmann::json;

// A TCP connection to the server spoken to byte by byte, as a client that does not follow the
// rules would. Every wait is bounded.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return socket_ >= 0; }
  // False when the server no longer takes bytes (closed, reset, or not reading for `wait`).
  bool Send(std::string_view bytes,
            std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
  // What the server sent until it closed the connection or `limit` passed.
  std::string ReadUntilClosed(std::chrono::milliseconds limit);
  // What the server has sent so far, without waiting.
  std::string Available();
  // True when the server closed the connection (or reset it) within `limit`.
  bool ClosedWithin(std::chrono::milliseconds limit, std::string* answer = nullptr);

 private:
  int socket_ = -1;
};

class ServeTest : public HostTest {
 protected:
  ~ServeTest() override;

  // `nrwhost serve --db <demo> --listen 127.0.0.1:0` plus `args`; fails the test when it does
  // not print its address.
  void StartServer(const std::vector<std::string>& args = {},
                   const std::filesystem::path& database = DemoDatabase());
  // Sends SIGTERM and waits for the server to end.
  HostResult StopServer();

  httplib::Client Client() const;
  const std::string& Url() const { return url_; }  // "http://127.0.0.1:PORT/" (with ?token=)
  int Port() const { return port_; }
  const std::string& AccessToken() const { return token_; }
  pid_t ServerPid() const { return server_->Pid(); }
  // The page's CSRF token (read from the page).
  std::string Csrf();
  // The headers a POST of the page carries.
  httplib::Headers PostHeaders();
  // A POST of JSON as the page sends it; the reply's body parsed (null when it is no JSON).
  httplib::Result PostJson(const std::string& path, const json& body);
  static json BodyOf(const httplib::Result& result);

  // POST /api/runs, its period the books' year (kYearOfTheBooks) unless the request gives its
  // dates; its first status.
  json StartRun(json request);
  json WaitForRun(const std::string& id, std::chrono::seconds limit = std::chrono::seconds(60));
  // The run's status once `until` holds for it (or the last one seen after `limit`, or when the
  // server no longer answers with a run). Limits are generous: a sanitized build on a busy
  // machine is many times slower, and a wait ends as soon as its condition holds.
  json WaitForStatus(const std::string& id, const std::function<bool(const json&)>& until,
                     std::chrono::seconds limit);

  // The server's folder of runs (under the scratch folder, its TMPDIR).
  std::vector<std::filesystem::path> ServerFolders() const;
  // What the server has printed so far.
  std::string ServerOutput() const;

 private:
  std::unique_ptr<BackgroundHost> server_;
  std::string url_;
  std::string token_;
  std::string csrf_;
  int port_ = 0;
};

}  // namespace nrw::nrwhost::test_support
