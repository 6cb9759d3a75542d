#include "nrwhost/serve/serve_connections.h"

#include <fmt/format.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "nrw/rtl/text.h"

namespace nrw::nrwhost {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollSlice(100);  // how soon a waiting connection sees the server stop
constexpr milliseconds kIdleThreadLife(30'000);
constexpr milliseconds kDrainTime(1000);
constexpr size_t kDrainBytes = 1024 * 1024;
constexpr size_t kReadChunk = 16 * 1024;
constexpr size_t kMaxChunkLine = 1024;
constexpr int kListenQueue = 1024;
constexpr std::string_view kEndOfHead = "\r\n\r\n";

// The connection ends without an answer: the client left, went quiet between requests, or the
// server stops.
struct EConnectionGone {};

// The request is answered with `Status` and the connection closed.
struct ERequestRefused {
  int Status;
  std::string Message;
};

// A thread for each connection, made when none is free, up to a number; a thread with no work
// for a while ends. When every thread is taken, `make_room` is asked to end a connection that
// is only waiting, whose thread then takes the new one.
class TConnectionThreads final : public httplib::TaskQueue {
 public:
  TConnectionThreads(int max, std::function<void()> make_room)
      : max_(max), make_room_(std::move(make_room)) {}
  ~TConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> task) override {
    std::unique_lock lock(mutex_);
    JoinFinished();
    tasks_.push_back(std::move(task));
    if (idle_ >= tasks_.size()) {
      wake_.notify_one();
    } else if (static_cast<int>(threads_.size()) < max_) {
      std::thread thread([this] { Work(); });
      const std::thread::id id = thread.get_id();
      threads_.emplace(id, std::move(thread));
    } else {
      lock.unlock();
      make_room_();
    }
  }

  void shutdown() override {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    std::map<std::thread::id, std::thread> threads = std::move(threads_);
    threads_.clear();
    lock.unlock();
    for (auto& [id, thread] : threads) thread.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      const bool woken =
          wake_.wait_for(lock, kIdleThreadLife, [this] { return !tasks_.empty() || stopping_; });
      --idle_;
      if (tasks_.empty()) {
        if (stopping_ || !woken) break;
        continue;
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
    if (!stopping_) finished_.push_back(std::this_thread::get_id());
  }

  // Threads that ended for want of work, joined by the next caller.
  void JoinFinished() {
    for (const std::thread::id id : finished_) {
      const auto found = threads_.find(id);
      if (found == threads_.end()) continue;
      found->second.join();
      threads_.erase(found);
    }
    finished_.clear();
  }

  const int max_;
  const std::function<void()> make_room_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::map<std::thread::id, std::thread> threads_;
  std::vector<std::thread::id> finished_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// Waits until the socket can be read (or written) or `deadline` passes; false then. Raises
// EConnectionGone when the server stops meanwhile.
bool WaitFor(int socket, short events, Clock::time_point deadline,
             const std::function<bool()>& stopping) {
  for (;;) {
    if (stopping()) throw EConnectionGone{};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{socket, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kPollSlice).count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) throw EConnectionGone{};
  }
}

// The bytes a connection has sent and not yet used, read as they are needed.
class TSocketReader {
 public:
  TSocketReader(int socket, std::function<bool()> stopping)
      : socket_(socket), stopping_(std::move(stopping)) {}

  std::string& Bytes() { return bytes_; }
  // More bytes by `deadline`: false when none came in time; EConnectionGone when the client
  // closed or failed.
  bool Fill(Clock::time_point deadline) {
    if (!WaitFor(socket_, POLLIN, deadline, stopping_)) return false;
    char chunk[kReadChunk];
    const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
    if (got <= 0) {
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
      throw EConnectionGone{};
    }
    bytes_.append(chunk, static_cast<size_t>(got));
    return true;
  }

 private:
  const int socket_;
  const std::function<bool()> stopping_;
  std::string bytes_;
};

// A request as the library gets it: its line and headers (the body's framing replaced by
// Content-Length) and its whole body.
struct TCompleteRequest {
  std::string Bytes;
  std::string Path;
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> HeadLines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const size_t end = head.find("\r\n");
    lines.push_back(head.substr(0, end));
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
  }
  return lines;
}

// What the headers say about the body, and the headers the library gets.
struct THead {
  std::string RequestLine;
  std::string Path;
  std::vector<std::string_view> Kept;
  std::optional<uint64_t> Length;
  bool Chunked = false;
  bool Continue = false;
};

uint64_t ContentLength(std::string_view value) {
  uint64_t length = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    throw ERequestRefused{400, fmt::format("Pedido HTTP inválido: Content-Length '{}'.", value)};
  }
  return length;
}

// "POST /api/runs?x=1 HTTP/1.1" -> "/api/runs": how a refusal is written.
std::string PathOf(std::string_view head) {
  const std::string_view line = head.substr(0, head.find("\r\n"));
  const size_t target = line.find(' ');
  if (target == std::string_view::npos) return {};
  const size_t end = line.find_first_of(" ?", target + 1);
  return std::string(
      line.substr(target + 1, end == std::string_view::npos ? end : end - target - 1));
}

// Raises ERequestRefused for headers that frame the body in a way not read here, or
// ambiguously (a request could hide another).
THead ParseHead(std::string_view head) {
  const std::vector<std::string_view> lines = HeadLines(head);
  THead parsed;
  parsed.RequestLine = std::string(lines.empty() ? std::string_view() : lines[0]);
  parsed.Path = PathOf(head);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos || line.front() == ' ' ||
        line.front() == '\t' || line.substr(0, colon).find_first_of(" \t") != std::string::npos) {
      throw ERequestRefused{400, "Pedido HTTP inválido: um cabeçalho sem nome ou sem ':'."};
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trimmed(line.substr(colon + 1));
    if (SameText(name, "Content-Length")) {
      const uint64_t length = ContentLength(value);
      if (parsed.Length && *parsed.Length != length) {
        throw ERequestRefused{400, "Pedido HTTP inválido: dois Content-Length diferentes."};
      }
      parsed.Length = length;
    } else if (SameText(name, "Transfer-Encoding")) {
      if (!SameText(value, "chunked") || parsed.Chunked) {
        throw ERequestRefused{501, fmt::format("Transfer-Encoding não aceito: '{}'.", value)};
      }
      parsed.Chunked = true;
    } else if (SameText(name, "Expect")) {
      parsed.Continue = SameText(value, "100-continue");
    } else {
      parsed.Kept.push_back(line);
    }
  }
  if (parsed.Chunked && parsed.Length) {
    throw ERequestRefused{400, "Pedido HTTP inválido: Content-Length e Transfer-Encoding juntos."};
  }
  return parsed;
}

std::string TooLarge(size_t max_body) {
  return fmt::format("Pedido grande demais: o limite é de {} KiB.", max_body / 1024);
}

void SendAll(int socket, std::string_view bytes, milliseconds wait,
             const std::function<bool()>& stopping) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      throw EConnectionGone{};
    }
    if (!WaitFor(socket, POLLOUT, Clock::now() + wait, stopping)) throw EConnectionGone{};
  }
}

// Reads a whole request within the limits: the request's bytes are consumed from `reader`,
// what follows stays for the next request.
class TRequestReader {
 public:
  TRequestReader(TSocketReader& reader, const TConnectionLimits& limits, int socket,
                 std::function<bool()> stopping)
      : reader_(reader), limits_(limits), socket_(socket), stopping_(std::move(stopping)) {}

  TCompleteRequest Read(Clock::time_point deadline) {
    deadline_ = deadline;
    // Blank lines before a request are allowed (some clients end a body with one more CRLF).
    std::string& bytes = reader_.Bytes();
    while (bytes.starts_with("\r\n")) {
      bytes.erase(0, 2);
      if (bytes.empty()) More();
    }
    const size_t head_size = HeadSize();
    const std::string head = reader_.Bytes().substr(0, head_size - 2);
    reader_.Bytes().erase(0, head_size);
    path_ = PathOf(head);
    THead parsed = ParseHead(head);
    if (parsed.Length && *parsed.Length > limits_.MaxBody) {
      throw ERequestRefused{413, TooLarge(limits_.MaxBody)};
    }
    const bool has_body = parsed.Chunked || parsed.Length.value_or(0) > 0;
    if (has_body && parsed.Continue) {
      SendAll(socket_, "HTTP/1.1 100 Continue\r\n\r\n", limits_.WriteWait, stopping_);
    }
    std::string body = parsed.Chunked ? ChunkedBody() : Body(parsed.Length.value_or(0));
    TCompleteRequest request;
    request.Path = parsed.Path;
    request.Bytes = parsed.RequestLine + "\r\n";
    for (const std::string_view line : parsed.Kept) {
      request.Bytes.append(line);
      request.Bytes.append("\r\n");
    }
    if (parsed.Length || parsed.Chunked) {
      request.Bytes += fmt::format("Content-Length: {}\r\n", body.size());
    }
    request.Bytes += "\r\n";
    request.Bytes += body;
    return request;
  }

  // The path of the request being read, once its headers have come.
  const std::string& Path() const { return path_; }

 private:
  void More() {
    if (!reader_.Fill(deadline_)) {
      throw ERequestRefused{408, fmt::format("Pedido incompleto: não chegou inteiro em {} s.",
                                             limits_.RequestTime.count() / 1000)};
    }
  }

  // The length of the request's line and headers with the blank line that ends them.
  size_t HeadSize() {
    size_t searched = 0;
    for (;;) {
      const std::string& bytes = reader_.Bytes();
      const size_t end = bytes.find(kEndOfHead, searched);
      if (end != std::string::npos && end + kEndOfHead.size() <= limits_.MaxHeaderBytes) {
        return end + kEndOfHead.size();
      }
      if (end != std::string::npos || bytes.size() >= limits_.MaxHeaderBytes) {
        throw ERequestRefused{431, fmt::format("Pedido recusado: os cabeçalhos passam de {} KiB.",
                                               limits_.MaxHeaderBytes / 1024)};
      }
      searched = bytes.size() < kEndOfHead.size() ? 0 : bytes.size() - kEndOfHead.size() + 1;
      More();
    }
  }

  std::string Take(size_t count) {
    while (reader_.Bytes().size() < count) More();
    std::string taken = reader_.Bytes().substr(0, count);
    reader_.Bytes().erase(0, count);
    return taken;
  }

  std::string Body(uint64_t length) { return Take(static_cast<size_t>(length)); }

  // One line of the chunked framing, without its CRLF.
  std::string Line(size_t max) {
    for (;;) {
      const size_t end = reader_.Bytes().find("\r\n");
      if (end != std::string::npos && end <= max) {
        std::string line = reader_.Bytes().substr(0, end);
        reader_.Bytes().erase(0, end + 2);
        return line;
      }
      if (end != std::string::npos || reader_.Bytes().size() > max + 1) {
        throw ERequestRefused{400, "Pedido HTTP inválido: corpo em partes mal formado."};
      }
      More();
    }
  }

  std::string ChunkedBody() {
    std::string body;
    for (;;) {
      const std::string line = Line(kMaxChunkLine);
      const std::string_view size_text = Trimmed(std::string_view(line).substr(0, line.find(';')));
      uint64_t size = 0;
      const auto [end, error] =
          std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
      if (size_text.empty() || error != std::errc() || end != size_text.data() + size_text.size()) {
        throw ERequestRefused{400, "Pedido HTTP inválido: corpo em partes mal formado."};
      }
      if (size > limits_.MaxBody - body.size()) {
        throw ERequestRefused{413, TooLarge(limits_.MaxBody)};
      }
      if (size == 0) break;
      body += Take(static_cast<size_t>(size));
      if (Take(2) != "\r\n") {
        throw ERequestRefused{400, "Pedido HTTP inválido: corpo em partes mal formado."};
      }
    }
    // The trailer's fields, dropped, within the headers' limit.
    for (size_t trailer = 0; !Line(limits_.MaxHeaderBytes).empty();) {
      if (++trailer > 100) throw ERequestRefused{431, "Pedido recusado: campos finais demais."};
    }
    return body;
  }

  TSocketReader& reader_;
  const TConnectionLimits& limits_;
  const int socket_;
  const std::function<bool()> stopping_;
  Clock::time_point deadline_;
  std::string path_;
};

std::string AddressText(const sockaddr_storage& address, socklen_t length, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    port = 0;
    return {};
  }
  port = std::atoi(service);
  return host;
}

// A request already read whole for the library to parse; its answer goes to the socket.
class TRequestStream final : public httplib::Stream {
 public:
  TRequestStream(int socket, std::string request, milliseconds write_wait,
                 std::function<bool()> stopping)
      : socket_(socket),
        request_(std::move(request)),
        write_wait_(write_wait),
        stopping_(std::move(stopping)) {}

  bool is_readable() const override { return read_ < request_.size(); }
  bool is_writable() const override {
    try {
      return WaitFor(socket_, POLLOUT, Clock::now() + write_wait_, stopping_);
    } catch (const EConnectionGone&) {
      return false;
    }
  }
  ssize_t read(char* ptr, size_t size) override {
    const size_t count = std::min(size, request_.size() - read_);
    std::copy_n(request_.data() + read_, count, ptr);
    read_ += count;
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const char* ptr, size_t size) override {
    try {
      SendAll(socket_, std::string_view(ptr, size), write_wait_, stopping_);
      return static_cast<ssize_t>(size);
    } catch (const EConnectionGone&) {
      return -1;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    ip = AddressText(address, length, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    ip = AddressText(address, length, port);
  }
  socket_t socket() const override { return socket_; }

 private:
  const int socket_;
  const std::string request_;
  size_t read_ = 0;
  const milliseconds write_wait_;
  const std::function<bool()> stopping_;
};

const char* ReasonPhrase(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    default:
      return "Error";
  }
}

// The refusal, then the connection's end: what the client still sends is read and dropped for a
// moment, so that closing does not reset the connection before the client reads the answer.
void Refuse(int socket, const ERequestRefused& refusal, const std::string& path,
            milliseconds write_wait, const std::function<bool()>& stopping) {
  const bool api = path.starts_with("/api/");
  const std::string body = api ? nlohmann::json{{"error", refusal.Message}}.dump(
                                     -1, ' ', false, nlohmann::json::error_handler_t::replace)
                               : refusal.Message + "\n";
  const std::string answer = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n"
      "X-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n\r\n{}",
      refusal.Status, ReasonPhrase(refusal.Status),
      api ? "application/json; charset=utf-8" : "text/plain; charset=utf-8", body.size(), body);
  try {
    SendAll(socket, answer, write_wait, stopping);
    ::shutdown(socket, SHUT_WR);
    const auto until = Clock::now() + kDrainTime;
    char chunk[kReadChunk];
    for (size_t drained = 0; drained < kDrainBytes && WaitFor(socket, POLLIN, until, stopping);) {
      const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      drained += static_cast<size_t>(got);
    }
  } catch (const EConnectionGone&) {
  }
}

}  // namespace

TGuardedHttpServer::TGuardedHttpServer(TConnectionLimits limits) : limits_(limits) {
  set_payload_max_length(limits_.MaxBody);
  // What the library says in its Keep-Alive header.
  set_keep_alive_max_count(static_cast<size_t>(limits_.MaxRequests));
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(limits_.KeepAliveIdle).count());
  new_task_queue = [this] {
    return new TConnectionThreads(limits_.MaxConnections, [this] { CloseOldestWaiting(); });
  };
}

void TGuardedHttpServer::WidenListenQueue() {
  ::listen(svr_sock_, kListenQueue);
}

bool TGuardedHttpServer::process_and_close_socket(socket_t sock) {
  ServeConnection(sock);
  ::close(sock);
  return true;
}

void TGuardedHttpServer::ServeConnection(int socket) {
  const std::function<bool()> stopping = [this] { return Stopping(); };
  TSocketReader reader(socket, stopping);
  for (int served = 0; served < limits_.MaxRequests && !Stopping(); ++served) {
    TRequestReader request_reader(reader, limits_, socket, stopping);
    TCompleteRequest request;
    try {
      const TWaitingMark mark(*this, socket);
      if (reader.Bytes().empty() && !reader.Fill(Clock::now() + limits_.KeepAliveIdle)) return;
      request = request_reader.Read(Clock::now() + limits_.RequestTime);
    } catch (const EConnectionGone&) {
      return;
    } catch (const ERequestRefused& refusal) {
      Refuse(socket, refusal, request_reader.Path(), limits_.WriteWait, stopping);
      return;
    }
    TRequestStream stream(socket, std::move(request.Bytes), limits_.WriteWait, stopping);
    const bool last = served + 1 == limits_.MaxRequests || Stopping();
    bool closed = false;
    process_request(stream, last, closed, [](httplib::Request&) {});
    if (closed) return;
  }
}

TGuardedHttpServer::WaitingList::iterator TGuardedHttpServer::StartWaiting(int socket) {
  const std::lock_guard lock(waiting_mutex_);
  return waiting_.insert(waiting_.end(), Waiting{socket});
}

void TGuardedHttpServer::StopWaiting(WaitingList::iterator entry) {
  const std::lock_guard lock(waiting_mutex_);
  waiting_.erase(entry);
}

void TGuardedHttpServer::CloseOldestWaiting() {
  const std::lock_guard lock(waiting_mutex_);
  const auto oldest = std::find_if(waiting_.begin(), waiting_.end(),
                                   [](const Waiting& entry) { return !entry.Closed; });
  if (oldest == waiting_.end()) return;
  oldest->Closed = true;
  ::shutdown(oldest->Socket, SHUT_RDWR);
}

}  // namespace nrw::nrwhost
