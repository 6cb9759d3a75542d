// The address `nrwhost serve` listens on, --listen HOST:PORT, and the hosts that count as this
// machine. HOST is an IPv4 address, an IPv6 address in brackets ([::1]) or a host name; PORT is
// 0 to 65535, 0 for a free port the system picks. Loopback is 127.0.0.0/8, [::1] and localhost:
// the one kind of address the server may listen on without an access token.
//
// A text that is not HOST:PORT is a usage error naming it and the expected form.
#pragma once

#include <string>
#include <string_view>

namespace nrw::nrwhost {

struct TListenAddress {
  std::string Host;  // as the system resolves it: "127.0.0.1", "::1", "localhost"
  int Port = 0;
  bool Loopback = false;
};

inline constexpr const char* kDefaultListenAddress = "127.0.0.1:8080";

TListenAddress ParseListenAddress(std::string_view text);
// The host as a URL writes it: brackets around an IPv6 address.
std::string UrlHost(const TListenAddress& address);
// A request's Host header ("127.0.0.1:8080", "localhost", "[::1]:80") names this machine. A page
// of another site that a name of its own turned to 127.0.0.1 sends its own name here.
bool IsLoopbackHostHeader(std::string_view host_header);

}  // namespace nrw::nrwhost
