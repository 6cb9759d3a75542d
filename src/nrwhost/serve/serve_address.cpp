#include "nrwhost/serve/serve_address.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "nrw/rtl/text.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

// A number of at most `digits` digits no larger than `max`; -1 otherwise.
int BoundedNumber(std::string_view text, size_t digits, int max) {
  if (!IsDigits(text) || text.size() > digits) return -1;
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value <= max ? value : -1;
}

// The four parts of a dotted IPv4 address, or false.
bool ParseIpv4(std::string_view text, int (&parts)[4]) {
  for (int i = 0; i < 4; ++i) {
    const size_t dot = i < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return false;
    parts[i] = BoundedNumber(text.substr(0, dot), 3, 255);
    if (parts[i] < 0) return false;
    text = i < 3 ? text.substr(dot + 1) : std::string_view();
  }
  return true;
}

bool IsHostName(std::string_view text) {
  return !text.empty() && text.size() <= 253 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
  });
}

bool IsIpv6Text(std::string_view text) {
  return !text.empty() && text.size() <= 45 && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
  });
}

// The host part of "HOST[:PORT]" as the system takes it: without brackets. Empty when the
// text is no host.
std::string_view HostOf(std::string_view text, std::string_view& port) {
  port = {};
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return {};
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return {};
    port = rest.empty() ? std::string_view() : rest.substr(1);
    const std::string_view host = text.substr(1, close - 1);
    return IsIpv6Text(host) ? host : std::string_view();
  }
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) port = text.substr(colon + 1);
  const std::string_view host = text.substr(0, colon);
  return IsHostName(host) ? host : std::string_view();
}

bool IsLoopbackHost(std::string_view host) {
  if (SameText(host, "localhost") || host == "::1") return true;
  int parts[4];
  return ParseIpv4(host, parts) && parts[0] == 127;
}

}  // namespace

TListenAddress ParseListenAddress(std::string_view text) {
  std::string_view port_text;
  const std::string_view host = HostOf(text, port_text);
  const int port = BoundedNumber(port_text, 5, 65535);
  if (host.empty() || port < 0 || text.find(':') == std::string_view::npos) {
    throw EUsage(
        fmt::format("--listen espera ENDEREÇO:PORTA, por exemplo {} ou [::1]:8080; recebeu '{}'",
                    kDefaultListenAddress, text));
  }
  return {std::string(host), port, IsLoopbackHost(host)};
}

std::string UrlHost(const TListenAddress& address) {
  return address.Host.find(':') != std::string::npos ? fmt::format("[{}]", address.Host)
                                                     : address.Host;
}

bool IsLoopbackHostHeader(std::string_view host_header) {
  std::string_view port;
  const std::string_view host = HostOf(host_header, port);
  if (host.empty() || (!port.empty() && BoundedNumber(port, 5, 65535) < 0)) return false;
  return IsLoopbackHost(host);
}

}  // namespace nrw::nrwhost
