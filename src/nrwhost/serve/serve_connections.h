// TGuardedHttpServer: the HTTP server of `nrwhost serve` with the limits that keep a client from
// starving it. The library reads and answers the requests (routes, handlers, responses); this
// layer takes each connection first and hands the library a request only once it is complete:
//
// - a request's line and headers together are at most MaxHeaderBytes (431 past them, read no
//   further: 800 MB of headers cost no memory);
// - a body is at most MaxBody, by Content-Length (413 before it is read) or chunked, counted
//   as it is decoded (413 as soon as it passes); the library gets it as Content-Length;
// - the whole request, headers and body, arrives within RequestTime of its first byte (408);
// - a connection waits at most KeepAliveIdle for its next request, and serves at most
//   MaxRequests;
// - the system holds up to 1024 connections not yet taken;
// - each connection has a thread of its own, up to MaxConnections of them; when all are taken,
//   the connection that has waited longest for a request is closed to make room, so slow
//   clients cannot hold the server: a request that has arrived whole is answered at once.
//
// A refusal is answered with Connection: close and {"error": message} in Portuguese (plain text
// outside /api/), then the connection ends.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>

namespace nrw::nrwhost {

struct TConnectionLimits {
  size_t MaxHeaderBytes = 32 * 1024;
  size_t MaxBody = 64 * 1024;
  std::chrono::milliseconds RequestTime = std::chrono::seconds(10);
  std::chrono::milliseconds KeepAliveIdle = std::chrono::seconds(5);
  std::chrono::milliseconds WriteWait = std::chrono::seconds(10);  // for the client to read
  int MaxRequests = 100;
  int MaxConnections = 512;
};

class TGuardedHttpServer : public httplib::Server {
 public:
  explicit TGuardedHttpServer(TConnectionLimits limits);

  const TConnectionLimits& Limits() const { return limits_; }
  // After a bind: the library listens with a queue of 5 connections, so that a burst of new
  // ones is dropped by the system and each waits a second to try again.
  void WidenListenQueue();

 private:
  struct Waiting {
    int Socket;
    bool Closed = false;  // shut down to make room; its thread has not seen it yet
  };
  using WaitingList = std::list<Waiting>;

  // While a connection waits for a request or receives one.
  class TWaitingMark {
   public:
    TWaitingMark(TGuardedHttpServer& server, int socket)
        : server_(server), entry_(server.StartWaiting(socket)) {}
    ~TWaitingMark() { server_.StopWaiting(entry_); }
    TWaitingMark(const TWaitingMark&) = delete;
    TWaitingMark& operator=(const TWaitingMark&) = delete;

   private:
    TGuardedHttpServer& server_;
    WaitingList::iterator entry_;
  };

  bool process_and_close_socket(socket_t sock) override;
  void ServeConnection(int socket);
  bool Stopping() const { return svr_sock_ == INVALID_SOCKET; }
  // The connections waiting for a request, the oldest first: the ones closed to make room.
  WaitingList::iterator StartWaiting(int socket);
  void StopWaiting(WaitingList::iterator entry);
  void CloseOldestWaiting();

  const TConnectionLimits limits_;
  std::mutex waiting_mutex_;
  WaitingList waiting_;
};

}  // namespace nrw::nrwhost
