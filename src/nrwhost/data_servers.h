// The data servers of a sharded book as `init` and `copy` take them (--data-server URL,
// repeated; sharded_book.h): only with --partitioned, each a server URL, named in the command's
// closing line.
#pragma once

#include <string>
#include <vector>

namespace nrw::nrwhost {

// EUsage for data servers without --partitioned, or one that is not a postgresql:// URL.
void CheckDataServers(bool partitioned, const std::vector<std::string>& urls);
// ", partições em N servidores de dados", or nothing without them.
std::string DataServersText(const std::vector<std::string>& urls);

}  // namespace nrw::nrwhost
