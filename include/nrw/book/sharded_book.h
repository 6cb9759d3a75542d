// A book sharded by company: the partitioned layout (schema.h) whose document and tax-row
// partitions live on data servers, one hash partition each, reached from the database that
// holds the rest of the book, the coordinator, as foreign tables (postgres_fdw). Every statement
// of a report names its company, so it is pruned to one partition and sent whole, join and
// filter included, to the one data server holding that company.
//
// PrepareDataServers opens each data server's URL (read-write), refuses one that already holds
// any of the partitioned tables, and creates them there, in the common layout, with their keys
// and indexes (the coordinator cannot hold a key over foreign partitions). Should the
// coordinator's part then fail, the tables go again with the returned guard, unless Keep() was
// called. The coordinator reaches a data server at the host, port, database and user the
// connection to it found: it must be able to reach it there, with a password (for a role that
// is not a superuser) given to the user mapping by whoever runs the coordinator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nrw/book/schema.h"
#include "nrw/rtl/export.h"

namespace nrw {

class IConnection;

// The data servers' tables, dropped again when the guard goes before Keep().
class NRW_API TDataServerTables {
 public:
  TDataServerTables(std::vector<std::unique_ptr<IConnection>> connections,
                    std::vector<TDataServer> servers);
  ~TDataServerTables();
  TDataServerTables(TDataServerTables&&) noexcept;
  TDataServerTables& operator=(TDataServerTables&&) = delete;
  TDataServerTables(const TDataServerTables&) = delete;
  TDataServerTables& operator=(const TDataServerTables&) = delete;

  const std::vector<TDataServer>& Servers() const { return servers_; }
  // Statistics for the data servers' planners, once the coordinator has committed their rows.
  void Analyze();
  void Keep() { kept_ = true; }

 private:
  friend TDataServerTables PrepareDataServers(const std::vector<std::string>& urls);

  std::vector<std::unique_ptr<IConnection>> connections_;
  std::vector<TDataServer> servers_;
  bool kept_ = false;
};

NRW_API TDataServerTables PrepareDataServers(const std::vector<std::string>& urls);

}  // namespace nrw
