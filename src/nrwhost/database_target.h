// What a --db value names: a PostgreSQL server (a postgresql:// or postgres:// URL) or a
// SQLite file path. `init` and `demo` treat a file they create with care (no half-written file
// is left behind); a server is used as it is.
//
// How a failure on the database ends the program: for a file, every failure is the user's (a
// missing or foreign file: EUsage, status 2); for a server, only a URL it cannot read or that
// holds a password is (EUsage); a server that cannot be reached, refuses the login, lacks the
// database or a table, or drops the connection fails the command (EReportFailed, status 1).
// A book that another program changed while the run read it on several connections
// (EBookChanged) fails the command on either.
#pragma once

#include <string_view>

#include "nrw/data/connection.h"
#include "nrw/data/server_url.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {

bool IsServerUrl(std::string_view target);

// AsUsage, but a book changed under the step fails the command.
template <class Step>
auto AsUsageUnlessChanged(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const EUsage&) {
    throw;
  } catch (const EBookChanged& changed) {
    throw EReportFailed(changed.what());
  } catch (const std::exception& error) {
    throw EUsage(error.what());
  }
}

// Runs a step that works on the database `target`, turning its failures as described above.
template <class Step>
auto OnDatabase(std::string_view target, Step&& step) -> decltype(step()) {
  if (!IsServerUrl(target)) return AsUsageUnlessChanged(step);
  try {
    return step();
  } catch (const EUsage&) {
    throw;
  } catch (const EReportFailed&) {
    throw;
  } catch (const EServerUrlError& error) {
    throw EUsage(error.what());
  } catch (const std::exception& error) {
    throw EReportFailed(error.what());
  }
}

}  // namespace nrw::nrwhost
