#include "nrwhost/data_servers.h"

#include <fmt/format.h>

#include "nrw/data/server_url.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

void CheckDataServers(bool partitioned, const std::vector<std::string>& urls) {
  if (urls.empty()) return;
  if (!partitioned) {
    throw EUsage(
        "--data-server: os servidores de dados guardam as partições: use com --partitioned");
  }
  for (const std::string& url : urls) {
    if (!IsServerUrl(url)) {
      throw EUsage(fmt::format(
          "--data-server: um servidor de dados é uma URL postgresql://..., não '{}'", url));
    }
    try {
      CheckServerUrl(url);
    } catch (const EServerUrlError& error) {
      throw EUsage(fmt::format("--data-server: {}", error.what()));
    }
  }
}

std::string DataServersText(const std::vector<std::string>& urls) {
  if (urls.empty()) return "";
  return fmt::format(", partições em {} servidores de dados", urls.size());
}

}  // namespace nrw::nrwhost
