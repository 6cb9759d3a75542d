// The URL of a PostgreSQL server as the host takes it: libpq's URI form,
// postgresql://[user@]host[:port]/dbname[?param=value&...] (postgres:// too), where the host may
// also be a socket folder given in the query string (?host=/run/postgresql).
//
// A password never travels on the command line, where other users of the machine can read it: a
// URL that holds one (user:secret@host, ?password=) is refused, and the message names the places
// libpq reads a password from (the password file, PGPASSFILE; the variable PGPASSWORD; a service
// entry, PGSERVICE). Every message about a URL shows it with any password replaced by "****".
#pragma once

#include <string>
#include <string_view>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/export.h"

namespace nrw {

// A URL that libpq cannot read, or that holds a password: the user's input is wrong.
class NRW_API EServerUrlError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// True for a postgresql:// or postgres:// URL.
NRW_API bool IsServerUrl(std::string_view text);

// Raises EServerUrlError for a URL libpq cannot read or that holds a password.
NRW_API void CheckServerUrl(std::string_view url);

// The URL with the password, if it holds one, replaced by "****".
NRW_API std::string RedactServerUrl(std::string_view url);

// The search_path that libpq's options set ("-c search_path=livros", "-csearch_path=livros",
// "--search-path=livros"; a backslash keeps the next character): the last one, as the server
// takes it; empty when they set none.
NRW_API std::string SearchPathOfOptions(std::string_view options);

// The text with every occurrence of the URL's password (as written and percent-decoded)
// replaced by "****"; for messages that may quote parts of the URL.
NRW_API std::string RedactServerSecrets(std::string_view text, std::string_view url);

}  // namespace nrw
